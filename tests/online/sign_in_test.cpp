/*
 * Exercises the account controls against a doubled game service whose answers the test releases by
 * hand. Using a control records a call, and completeAuthentication later delivers success or
 * failure to a waiting sign-in, which lets a test look at loggedIn before and after the answer.
 */
#include "online/sign_in.hpp"

#include <gtest/gtest.h>

#include "persistence/save_fixture.hpp"

namespace cp {
namespace {

struct SignInTest : test::SaveBoard {
    // The controls go on a fresh object and get one frame to start. Clearing the records
    // afterwards drops the calls made by the launch, so a later check sees just the control's own.
    void launchWithControls() {
        launch();
        GameObject& controls = scene().createObject("AccountControls");
        signIn = &controls.addComponent<SignIn>();
        signOut = &controls.addComponent<SignOut>();
        show = &controls.addComponent<ShowAchievements>();
        engine->frame(kFrame);
        gameService.clearRecords();
    }
    SignIn* signIn = nullptr;
    SignOut* signOut = nullptr;
    ShowAchievements* show = nullptr;
};

TEST_F(SignInTest, SignInFollowsTheServicesAnswerWhenItArrives) {
    launchWithControls();
    signIn->GetOnline();
    EXPECT_EQ(gameService.calls, (std::vector<std::string>{"authenticate"}));
    EXPECT_EQ(inventory().loggedIn, 0);  // nothing changes before the answer
    ASSERT_TRUE(gameService.completeAuthentication(true));
    EXPECT_EQ(inventory().loggedIn, 1);

    signIn->GetOnline();
    ASSERT_TRUE(gameService.completeAuthentication(false));
    EXPECT_EQ(inventory().loggedIn, 0);
}

TEST_F(SignInTest, SignOutShowsSignedOutAtOnceThenAsksTheService) {
    launchWithControls();
    inventory().loggedIn = 1;
    signOut->GoOffline();
    EXPECT_EQ(inventory().loggedIn, 0);
    EXPECT_EQ(gameService.calls, (std::vector<std::string>{"signOut"}));
}

TEST_F(SignInTest, TheAchievementsControlOpensTheServicesScreen) {
    launchWithControls();
    show->Show();
    EXPECT_EQ(gameService.screensShown, 1);
}

TEST_F(SignInTest, AStoredSignInWithTheServiceUnreachableEndsSignedOut) {
    prefs.setInt("LoggedIn", 1);
    launch();
    EXPECT_EQ(inventory().loggedIn, 1);  // until the answer
    ASSERT_TRUE(gameService.completeAuthentication(false));
    EXPECT_EQ(inventory().loggedIn, 0);
}

TEST_F(SignInTest, AnAnswerAfterTheSceneEndedIsDropped) {
    launchWithControls();
    signIn->GetOnline();
    engine->openScene(0);  // a board change ends every component of the old scene
    engine->frame(kFrame);
    // Read after the new scene's frame, because inventory() now finds that scene's component.
    const int before = inventory().loggedIn;
    // True means a request was still waiting and got its answer; the ended component must not act
    // on it.
    EXPECT_TRUE(gameService.completeAuthentication(true));
    EXPECT_EQ(inventory().loggedIn, before);
}

}  // namespace
}  // namespace cp
