/*
 * Runs a scene's objects through their life: creation in reusable slots, waking and starting of
 * components, physics steps, updates, timed routines, delayed calls and deletion. Scene::frame
 * sets the order, and objects and components hand their requests to the Scene, which owns the
 * shared lists. Objects are referred to by index and generation, so an id may outlive its object
 * and then resolves to null. Destroying marks an object, and the deletion at the end of the frame
 * keeps raw pointers in the lists usable until then. Hooks may add to the lists in mid-walk, so
 * entries are flagged first and swept later.
 */
#include "platform/scene.hpp"

#include <algorithm>

#include "platform/assert.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

// Waits are given in float seconds; a due time within this of now counts as reached.
constexpr double kTimeEpsilon = 1e-5;

// ---------------------------------------------------------------------------------------------
// Routines

std::coroutine_handle<> Routine::promise_type::Final::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    // An awaited routine hands control straight back to the one awaiting it. Without a
    // continuation this is the root, so the whole routine is finished; the no-op handle then
    // returns control to resumeRoutine, which frees the frames.
    if (p.continuation) return p.continuation;
    if (p.state) p.state->finished = true;
    return std::noop_coroutine();
}

void WaitSeconds::await_suspend(Routine::Handle h) noexcept {
    RoutineState* s = h.promise().state;
    // The handle is the innermost routine, which may be nested below the root. Waking the root
    // instead would carry on past its co_await while the inner routine was still unfinished.
    s->resumePoint = h;
    s->scene->registerWait(*s, seconds);
}

void WaitNextFrame::await_suspend(Routine::Handle h) noexcept {
    RoutineState* s = h.promise().state;
    s->resumePoint = h;
    s->scene->registerNextFrame(*s);
}

// ---------------------------------------------------------------------------------------------
// Component

Scene& Component::scene() const {
    return object_->scene();
}
ObjectId Component::objectId() const {
    return object_->id();
}
Services& Component::services() const {
    return object_->scene().services();
}
const Time& Component::time() const {
    return object_->scene().time();
}

RoutineId Component::startRoutine(Routine routine) {
    return scene().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) {
    scene().stopRoutine(id);
}
void Component::stopAllRoutines() {
    scene().stopRoutines(*this);
}
void Component::invoke(float delay, std::function<void()> fn) {
    // A period of 0 makes it a single call: runInvokes repeats only what has a period above 0.
    scene().addInvoke(*this, delay, 0, std::move(fn));
}
void Component::invokeRepeating(float delay, float period, std::function<void()> fn) {
    scene().addInvoke(*this, delay, period, std::move(fn));
}
void Component::cancelInvokes() {
    scene().cancelInvokes(*this);
}

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject(Scene& scene, ObjectId id, std::string name)
    : scene_(&scene), id_(id), name_(std::move(name)) {}

void GameObject::setLayer(int layer) {
    if (layer == layer_) return;
    layer_ = layer;
    scene_->physics().layerChanged(*this);
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent())
        if (!o->active_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (active == active_) return;
    // Taken before the flag changes, because propagateActive compares the two states. Under a
    // hidden parent both are false, so switching the object's own flag runs no hooks until the
    // parent is shown.
    bool was = activeInHierarchy();
    active_ = active;
    propagateActive(was);
}

void GameObject::propagateActive(bool wasActive) {
    bool now = activeInHierarchy();
    if (now == wasActive) return;
    // Hooks may add components and children, which got their own enable when they were made: walk
    // only those that were there.
    const std::size_t count = components_.size();
    // Copied, since a hook may change children_ during the walk; the ids are looked up again
    // afterwards.
    const std::vector<ObjectId> children = children_;
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = components_[i].get();
        // A component still held back by a build is skipped here. awakeComponent calls its
        // onEnable later if the object is visible by then, so calling it now would enable it
        // twice.
        if (!c->awoken_) continue;
        if (now) {
            c->onEnable();
        } else {
            // A hidden object's routines end, as on phone engines.
            scene_->stopRoutines(*c);
            c->onDisable();
        }
    }
    // A child with its own flag off was hidden before and stays hidden, so its whole branch is
    // skipped. For the others the earlier state equals that of this object, which is why the same
    // wasActive can be passed down.
    for (ObjectId id : children)
        if (auto* child = scene_->get(id))
            if (child->active_) child->propagateActive(wasActive);
}

GameObject* GameObject::parent() const {
    return parent_ ? scene_->get(parent_) : nullptr;
}

void GameObject::setParent(GameObject* parent) {
    CP_ASSERT(!parent || &parent->scene() == &scene(), "a parent from another scene");
    // Starts at the new parent itself, so making an object its own parent is refused as well. A
    // cycle would make the walks up through parent() endless.
    for (const GameObject* a = parent; a; a = a->parent()) {
        if (a == this) {
            scene_->services().log().warning("An object cannot be its own ancestor: " + name_);
            return;
        }
    }
    // World position and rotation are read under the old parent and written back under the new
    // one, so the object stays where it is. Scale is not compensated: the local scale is kept and
    // the world scale may change.
    Vec3 p = position();
    Quat r = rotation();
    if (auto* old = this->parent()) std::erase(old->children_, id_);
    parent_ = parent ? parent->id() : ObjectId{};
    if (parent) parent->children_.push_back(id_);
    ++scene_->structureVersion_;
    setPosition(p);
    setRotation(r);
}

Vec3 GameObject::position() const {
    if (auto* p = parent()) return p->transformPoint(localPosition_);
    return localPosition_;
}

Vec3 GameObject::transformPoint(Vec3 local) const {
    // The order is scale, rotation, then shift; setPosition undoes these steps in reverse and has
    // to change along with this.
    return position() + rotation() * scaled(lossyScale(), local);
}

void GameObject::setPosition(Vec3 p) {
    if (auto* par = parent()) {
        // With an unrotated parent at x = 10 and scale 2, a world x of 16 gives (16 - 10) / 2 = 3
        // locally, and transformPoint turns that back into 10 + 2 * 3 = 16. An axis with scale 0
        // has no inverse, so its local coordinate becomes 0 instead of a division by zero.
        Vec3 s = par->lossyScale();
        Vec3 rel = par->rotation().conjugate() * (p - par->position());
        localPosition_ = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
    } else {
        localPosition_ = p;
    }
    touch();
}

Quat GameObject::rotation() const {
    if (auto* p = parent()) return (p->rotation() * localRotation_).normalized();
    return localRotation_;
}

void GameObject::setRotation(Quat q) {
    if (auto* p = parent())
        localRotation_ = (p->rotation().conjugate() * q).normalized();
    else
        localRotation_ = q.normalized();
    touch();
}

void GameObject::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    touch();
}

void GameObject::setLocalRotation(Quat q) {
    localRotation_ = q.normalized();
    touch();
}

void GameObject::setLocalScale(Vec3 s) {
    localScale_ = s;
    touch();
}

Vec3 GameObject::lossyScale() const {
    if (auto* p = parent()) return scaled(p->lossyScale(), localScale_);
    return localScale_;
}

void GameObject::rotate(Vec3 axis, float degrees, Space space) {
    Quat q = Quat::axisAngle(axis, degrees);
    // Multiplying on the right turns about the object's own axes and needs no parent. Multiplying
    // on the left turns about the world axes, so the result goes through setRotation to be made
    // local again.
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void GameObject::rotateEuler(Vec3 degrees, Space space) {
    Quat q = Quat::fromEuler(degrees);
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void GameObject::translate(Vec3 delta, Space space) {
    // The step is rotated but not scaled, so its length is in world units even when the object or
    // its parent is scaled.
    if (space == Space::Self) delta = rotation() * delta;
    setPosition(position() + delta);
}

std::uint64_t GameObject::transformVersion() const {
    // Moving a parent touches the parent's version alone, so the newest number up the chain tells
    // whether the world transform may have changed. With 12 on the child and 20 on its parent the
    // result is 20. Comparing across objects works because touch() takes the numbers from one
    // counter in the scene.
    std::uint64_t v = version_;
    for (const GameObject* p = parent(); p; p = p->parent()) v = std::max(v, p->version_);
    return v;
}

void GameObject::touch() {
    version_ = scene_->nextVersion();
}

void GameObject::attach(std::unique_ptr<Component> c, bool wantsUpdate, bool wantsFixed, int order) {
    // The fields must be set before componentAttached, which may call awake() at once, and awake()
    // may already use the object and its scene.
    Component& ref = *c;
    ref.object_ = this;
    ref.wantsUpdate_ = wantsUpdate;
    ref.wantsFixedUpdate_ = wantsFixed;
    ref.executionOrder_ = order;
    components_.push_back(std::move(c));
    scene_->componentAttached(ref);
}

// ---------------------------------------------------------------------------------------------
// Scene

Scene::Scene(Engine& engine, int buildIndex, std::string name)
    : engine_(&engine), buildIndex_(buildIndex), name_(std::move(name)) {
    static std::uint64_t scenesMade = 0;
    // Numbers the scenes made in this process, starting at 1, so two scenes with the same build
    // index can be told apart.
    serial_ = ++scenesMade;
    physics_ = std::make_unique<PhysicsWorld>(*this);
}

Scene::~Scene() {
    // Routines end while the objects still exist, because destroying a coroutine frame also
    // destroys its locals, and those may refer to components.
    for (auto& s : routines_) endRoutine(*s);
    routines_.clear();
    invokes_.clear();
    // Dead first, so routines and delayed calls asked for by the hooks below are refused.
    for (auto& slot : slots_)
        if (slot.object)
            for (auto& c : slot.object->components_) c->dead_ = true;
    // By index, since a hook may create objects and grow slots_. Objects are deleted after the
    // last hook has run, so a hook can still look up others by id.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (GameObject* o = slots_[i].object.get())
            for (std::size_t j = 0; j < o->components_.size(); ++j)
                if (o->components_[j]->awoken_) o->components_[j]->onDestroy();
    // Objects go before the physics world, so component destructors still find it in place.
    slots_.clear();
    physics_.reset();
}

Services& Scene::services() const {
    return engine_->services();
}
const Time& Scene::time() const {
    return engine_->time();
}
Time& Scene::mutableTime() {
    return engine_->time();
}
Input& Scene::input() const {
    return engine_->input();
}
const Screen& Scene::screen() const {
    return engine_->screen();
}

GameObject& Scene::createObject(std::string name, GameObject* parent) {
    std::uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    // A reused slot had its generation raised when its last object was deleted. If the id {5, 2}
    // is freed, the next object there is {5, 3}, and get() returns null for the old id.
    ObjectId id{index, slot.generation};
    slot.object = std::make_unique<GameObject>(*this, id, std::move(name));
    ++liveCount_;
    ++structureVersion_;
    GameObject& o = *slot.object;
    // Gives the new object a version of its own, so a value cached for an earlier occupant of the
    // slot does not match.
    o.touch();
    if (parent) {
        o.parent_ = parent->id();
        parent->children_.push_back(id);
        // A child of an object on its way out goes with it.
        if (parent->pendingRemoval_) markRemoval(o);
    }
    return o;
}

GameObject* Scene::get(ObjectId id) const {
    // An object marked for removal is still found until processRemovals deletes it; the name and
    // tag searches skip it sooner.
    if (id.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[id.index];
    if (slot.generation != id.generation || !slot.object) return nullptr;
    return slot.object.get();
}

std::vector<Component*>& Scene::typedList(const void* key, bool (*matches)(const Component&)) const {
    // Each list sits behind its own pointer, so a reference returned earlier stays valid when
    // typedLists_ grows. Later additions come from componentAttached and removals from
    // processRemovals.
    for (auto& list : typedLists_)
        if (list->key == key) return list->items;
    // The first ask for a type: gather what is there already, in the order it was added.
    auto list = std::make_unique<TypedList>(TypedList{key, matches, {}});
    for (const Slot& slot : slots_)
        if (slot.object)
            for (const auto& c : slot.object->components_)
                if (!c->dead_ && matches(*c)) list->items.push_back(c.get());
    // Slots are reused, so slot order is not the order of attachment. Sorting by sequence restores
    // it, and later components have higher numbers and can simply be appended.
    std::sort(list->items.begin(), list->items.end(),
              [](const Component* a, const Component* b) { return a->sequence_ < b->sequence_; });
    typedLists_.push_back(std::move(list));
    return typedLists_.back()->items;
}

void Scene::componentAttached(Component& c) {
    c.sequence_ = ++componentSequence_;
    ++structureVersion_;
    if (c.object_->pendingRemoval_) {
        // The object goes at the end of this frame; what is added to it now never runs.
        c.dead_ = true;
        return;
    }
    for (auto& list : typedLists_)
        if (list->matches(c)) list->items.push_back(&c);
    // During a build awake() is held back, so that it sees an object with all its components and
    // settings in place.
    if (building_)
        heldAwakes_.push_back(&c);
    else
        awakeComponent(c);
}

void Scene::awakeComponent(Component& c) {
    if (c.awoken_) return;
    // Set before the hook, so a nested call for the same component returns early. A hidden
    // object's component is awoken too, but gets onEnable when the object is first shown; start()
    // waits for runStarts.
    c.awoken_ = true;
    c.awake();
    if (c.object_->activeInHierarchy()) c.onEnable();
    pendingStarts_.push_back(&c);
}

void Scene::finishBuilding() {
    // Cleared first, so components made by the hooks below wake immediately instead of joining the
    // list being walked.
    building_ = false;
    // Hooks may create more objects; those run their own creation hooks at once.
    for (std::size_t i = 0; i < heldAwakes_.size(); ++i) awakeComponent(*heldAwakes_[i]);
    heldAwakes_.clear();
}

GameObject& Scene::instantiate(const Template& tpl, Vec3 position, Quat rotation,
                               const std::function<void(GameObject&)>& configure) {
    // Instantiation can nest, inside a template's build or a waking hook. The outer held list is
    // set aside and put back afterwards, so this call collects its own components and a loop in
    // finishBuilding finds its list unchanged.
    bool wasBuilding = building_;
    std::vector<Component*> outerHeld;
    outerHeld.swap(heldAwakes_);
    building_ = true;

    GameObject& root = createObject(tpl.name);
    root.setTag(tpl.tag);
    // Written directly instead of through setLayer, because the new object has no components yet
    // and physics has nothing to refile.
    root.layer_ = tpl.layer;
    root.setLocalScale(tpl.scale);
    root.setPosition(position);
    root.setRotation(rotation);
    if (tpl.build) tpl.build(root);
    // Runs after the template's build and before any of the held awake() calls, so the caller's
    // settings override the template's and are visible to awake().
    if (configure) configure(root);

    std::vector<Component*> mine;
    mine.swap(heldAwakes_);
    heldAwakes_.swap(outerHeld);
    // Restored before waking, so that objects created by an awake() outside a scene build are
    // woken at once.
    building_ = wasBuilding;
    if (wasBuilding) {
        // Inside a scene build, the new objects wake with the rest of the scene.
        heldAwakes_.insert(heldAwakes_.end(), mine.begin(), mine.end());
    } else {
        for (Component* c : mine) awakeComponent(*c);
    }
    return root;
}

void Scene::markRemoval(GameObject& o) {
    // Queues an object once, even if it is destroyed repeatedly or both directly and through its
    // parent.
    if (o.pendingRemoval_) return;
    o.pendingRemoval_ = true;
    // The step number lets runFixedStep tell contacts of the removing step from those of later
    // steps in the same frame.
    o.removalStep_ = stats_.physicsSteps;
    removals_.push_back(o.id());
    for (ObjectId id : o.children_)
        if (auto* child = get(id)) markRemoval(*child);
}

void Scene::destroy(GameObject& object, float delay) {
    if (delay <= 0) {
        markRemoval(object);
    } else {
        // Keeps the id, not a pointer: if the object is removed before the delay is over,
        // processRemovals finds nothing and drops the entry.
        delayedDestroys_.push_back({object.id(), time().time + delay});
    }
}

void Scene::destroy(ObjectId id, float delay) {
    if (auto* o = get(id)) destroy(*o, delay);
}

GameObject* Scene::findByName(std::string_view name) const {
    // With several matches the lowest slot wins, which need not be the oldest object because slots
    // are reused. Hidden objects are found too.
    for (auto& slot : slots_)
        if (slot.object && !slot.object->pendingRemoval_ && slot.object->name_ == name)
            return slot.object.get();
    return nullptr;
}

GameObject* Scene::findWithTag(std::string_view tag) const {
    for (auto& slot : slots_)
        if (slot.object && !slot.object->pendingRemoval_ && slot.object->tag_ == tag)
            return slot.object.get();
    return nullptr;
}

std::vector<GameObject*> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& slot : slots_)
        if (slot.object && !slot.object->pendingRemoval_ && slot.object->tag_ == tag)
            out.push_back(slot.object.get());
    return out;
}

// Includes hidden objects and those marked for removal. The result is a snapshot of pointers,
// valid until the next processRemovals.
std::vector<GameObject*> Scene::objects() const {
    std::vector<GameObject*> out;
    out.reserve(liveCount_);
    for (auto& slot : slots_)
        if (slot.object) out.push_back(slot.object.get());
    return out;
}

void Scene::loadScene(int buildIndex) {
    engine_->requestScene(buildIndex);
}

void Scene::applicationPause(bool paused) {
    for (auto* o : objects())
        for (std::size_t i = 0; i < o->components_.size(); ++i)
            if (o->components_[i]->awoken_) o->components_[i]->onApplicationPause(paused);
}

// --- frame ------------------------------------------------------------------------------------

void Scene::frame() {
    // Components made while the scene was being built wake here, ahead of the first starts.
    if (building_) finishBuilding();
    Time& t = mutableTime();
    runStarts();

    // Time left over carries into the next frame. With a step of 0.02, a frame of 0.05 runs two
    // steps and keeps 0.01; a frame shorter than the step may run none.
    fixedAccumulator_ += t.deltaTime;
    // A small epsilon keeps 0.02 + 0.02 + … from missing a step to rounding.
    while (fixedAccumulator_ >= t.fixedDeltaTime - 1e-7) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        runFixedStep();
    }

    runUpdates();
    runRoutines();
    runInvokes();
    // Objects created this frame get their first-frame hook before the next frame's updates.
    processRemovals();
    ++stats_.frames;
}

void Scene::runStarts() {
    // Hooks may create objects, or show hidden ones, whose components start in the same frame; run
    // until nothing is left that can start. Components of hidden objects wait aside, so a frame only
    // checks whether their object is shown instead of sorting them again.
    while (true) {
        std::vector<Component*> batch;
        batch.swap(pendingStarts_);
        // Compacts the waiting list in place: kept never passes the reading position, so no unread
        // entry is overwritten.
        std::size_t kept = 0;
        for (Component* c : dormantStarts_) {
            if (c->object_->activeInHierarchy())
                batch.push_back(c);
            else
                dormantStarts_[kept++] = c;
        }
        dormantStarts_.resize(kept);
        if (batch.empty()) break;
        // Lower execution order first, then order of attachment. Orders 0, -10, 0 with sequences
        // 5, 9, 3 start as 9, 3, 5. The order holds within one batch: a component started later is
        // appended to the update lists whatever its number.
        std::stable_sort(batch.begin(), batch.end(), [](Component* a, Component* b) {
            if (a->executionOrder_ != b->executionOrder_) return a->executionOrder_ < b->executionOrder_;
            return a->sequence_ < b->sequence_;
        });
        bool started = false;
        for (Component* c : batch) {
            // Checked again because a start() earlier in this batch may have hidden the object.
            if (!c->object_->activeInHierarchy()) {
                // Starts when its object is first shown.
                dormantStarts_.push_back(c);
                continue;
            }
            started = true;
            c->started_ = true;
            c->start();
            if (c->wantsUpdate_) updateList_.push_back(c);
            if (c->wantsFixedUpdate_) fixedList_.push_back(c);
        }
        // If no start() ran, nothing can have been shown or created in this pass, so another one
        // would find no work.
        if (!started && pendingStarts_.empty()) break;
    }
}

void Scene::runFixedStep() {
    Time& t = mutableTime();
    t.inFixedStep = true;
    float frameDelta = t.deltaTime;
    // Code that reads deltaTime in fixedUpdate or a contact handler gets the step length. The
    // frame's value is put back at the end, for updates later in the frame.
    t.deltaTime = t.fixedDeltaTime;
    std::size_t n = fixedList_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = fixedList_[i];
        if (c && c->enabled && c->object_->activeInHierarchy()) c->fixedUpdate();
    }
    physics_->step(t.fixedDeltaTime);
    ++stats_.physicsSteps;
    for (const ContactPair& pair : physics_->takeContactBegins()) {
        GameObject* a = get(pair.a);
        GameObject* b = get(pair.b);
        if (!a || !b) continue;
        // A piece taken off the board in an earlier step of a long frame is gone for the game already;
        // both sides of the contact that removed it still saw it.
        auto gone = [this](const GameObject* o) {
            // An object removed by a handler at step 7 still takes part in the other contacts of
            // step 7, as 7 < 7 is false, and is skipped from step 8 on. One removed in fixedUpdate
            // carries the number from before the increment, so it is skipped in that same step.
            return o->pendingRemoval_ && o->removalStep_ < stats_.physicsSteps;
        };
        if (gone(a) || gone(b)) continue;
        // Handlers may add components; walk by index.
        for (std::size_t i = 0; i < a->components_.size(); ++i) a->components_[i]->onContact(*b);
        if (!get(pair.b) || !get(pair.a)) continue;
        for (std::size_t i = 0; i < b->components_.size(); ++i) b->components_[i]->onContact(*a);
    }
    t.deltaTime = frameDelta;
    t.inFixedStep = false;
}

void Scene::runUpdates() {
    std::size_t n = updateList_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = updateList_[i];
        // Removal marks are not checked, so an object destroyed earlier in this pass still gets
        // its remaining updates this frame.
        if (c && c->enabled && c->object_->activeInHierarchy()) c->update();
    }
}

RoutineId Scene::startRoutine(Component& owner, Routine routine) {
    // A component on its way out (its removal hook runs) gets nothing that would outlive it.
    if (!routine || owner.dead_) return {};
    auto state = std::make_unique<RoutineState>();
    state->id = nextRoutineId_++;
    state->owner = &owner;
    // Ownership of the coroutine frame moves to the state here, and endRoutine gives it back.
    state->root = routine.release();
    // Must be set before the first resume, since the waits reach the scene through this pointer.
    state->root.promise().state = state.get();
    state->resumePoint = state->root;
    state->scene = this;
    RoutineState& s = *state;
    routines_.push_back(std::move(state));
    // The id is returned even if the routine ran to its end without waiting; stopping it then does
    // nothing.
    RoutineId id{s.id};
    resumeRoutine(s);
    return id;
}

void Scene::resumeRoutine(RoutineState& s) {
    s.wake = RoutineState::Wake::Now;
    s.running = true;
    s.resumePoint.resume();
    s.running = false;
    // The frame can be destroyed only now that control has left it: destroying a running coroutine
    // is undefined behaviour.
    if (s.finished || s.stopped) endRoutine(s);
}

void Scene::endRoutine(RoutineState& s) {
    // Destroying the root also destroys the routines it awaits. The handle is cleared so that a
    // second call is harmless, and the state stays in routines_ until a sweep, which keeps indexes
    // valid in the loops.
    if (s.root) s.root.destroy();
    s.root = {};
    s.finished = true;
}

void Scene::stopState(RoutineState& s) {
    if (s.finished) return;
    s.stopped = true;
    // A routine that stops itself is destroyed once it has suspended.
    if (!s.running) endRoutine(s);
}

void Scene::registerWait(RoutineState& s, float seconds) {
    s.wake = RoutineState::Wake::Time;
    // Counted from the current game time. A wait of 0 made in update() is due in the same frame's
    // routine pass; made during that pass, it resumes next frame, because a state is visited once
    // per pass.
    s.wakeTime = time().time + seconds;
}

void Scene::registerNextFrame(RoutineState& s) {
    s.wake = RoutineState::Wake::Frame;
    s.wakeFrame = time().frameCount + 1;
}

void Scene::stopRoutine(RoutineId id) {
    for (auto& s : routines_)
        if (s->id == id.value) {
            stopState(*s);
            return;
        }
}

void Scene::stopRoutines(Component& owner) {
    for (auto& s : routines_)
        if (s->owner == &owner) stopState(*s);
}

void Scene::runRoutines() {
    const Time& t = time();
    // Routines started during this pass already ran up to their first wait.
    std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        RoutineState& s = *routines_[i];
        if (s.finished || s.stopped) continue;
        // 0.1f is slightly more than 0.1, so a wait begun at 2.0 is due at about 2.1000000015.
        // Without the tolerance a frame at 2.1 would miss it and the routine would wake a frame
        // late.
        bool due = (s.wake == RoutineState::Wake::Time && t.time >= s.wakeTime - kTimeEpsilon) ||
                   (s.wake == RoutineState::Wake::Frame && t.frameCount >= s.wakeFrame);
        if (due) resumeRoutine(s);
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineState>& s) { return s->finished; });
}

void Scene::addInvoke(Component& owner, float delay, float period, std::function<void()> fn) {
    if (owner.dead_) return;
    invokes_.push_back({&owner, time().time + delay, period, std::move(fn)});
}

void Scene::cancelInvokes(Component& owner) {
    // Flagged, not erased, because a delayed call may cancel while runInvokes is walking this
    // list. Hiding an object stops its routines but not these calls.
    for (auto& inv : invokes_)
        if (inv.owner == &owner) inv.cancelled = true;
}

void Scene::runInvokes() {
    const double now = time().time;
    std::size_t n = invokes_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || now < invokes_[i].due - kTimeEpsilon) continue;
        // The call may add invokes and reallocate; take what is needed first.
        auto fn = invokes_[i].fn;
        // Done before the call, so a function that cancels its owner's invokes also ends its own
        // repetition. The next due time counts from the last one, not from now, so lateness does
        // not add up. With a period of 0.1 and a frame of 0.25 it runs once and catches up one
        // call per frame.
        if (invokes_[i].period > 0)
            invokes_[i].due += invokes_[i].period;
        else
            invokes_[i].cancelled = true;
        fn();
    }
    std::erase_if(invokes_, [](const Invoke& inv) { return inv.cancelled; });
}

void Scene::processRemovals() {
    const double now = time().time;
    // Delays that have run out are marked first, so these objects go in this same pass.
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
        if (now >= it->due - kTimeEpsilon) {
            if (auto* o = get(it->id)) markRemoval(*o);
            it = delayedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    if (removals_.empty()) return;
    std::vector<GameObject*> doomed;
    for (ObjectId id : removals_)
        if (auto* o = get(id)) doomed.push_back(o);
    // Emptied before the hooks run: what an onDestroy destroys is queued for the next frame's
    // pass.
    removals_.clear();

    // One pass over each list, whatever the number of removed objects.
    for (GameObject* o : doomed)
        for (auto& c : o->components_) c->dead_ = true;
    // These entries hold plain pointers to their owners, so the lists must be swept before the
    // components are deleted below.
    for (auto& s : routines_)
        if (s->owner->dead_) endRoutine(*s);
    std::erase_if(routines_, [](const std::unique_ptr<RoutineState>& s) { return s->finished; });
    for (auto& inv : invokes_)
        if (inv.owner->dead_) inv.cancelled = true;
    auto dead = [](Component* c) { return c == nullptr || c->dead_; };
    std::erase_if(updateList_, dead);
    std::erase_if(fixedList_, dead);
    std::erase_if(pendingStarts_, dead);
    std::erase_if(dormantStarts_, dead);
    for (auto& list : typedLists_) std::erase_if(list->items, dead);
    ++structureVersion_;
    // Every doomed object still exists during these hooks, so they can reach each other.
    // Components that were never awoken get no onDestroy.
    for (GameObject* o : doomed)
        for (std::size_t i = 0; i < o->components_.size(); ++i)
            if (o->components_[i]->awoken_) o->components_[i]->onDestroy();
    for (GameObject* o : doomed) {
        // A parent that is going too takes its child list with it, so only a surviving one needs
        // the id removed.
        if (auto* p = o->parent(); p && !p->pendingRemoval_) std::erase(p->children_, o->id());
    }
    for (GameObject* o : doomed) {
        Slot& slot = slots_[o->id().index];
        std::uint32_t index = o->id().index;
        slot.object.reset();
        // Raised before the slot is offered for reuse, so ids still held elsewhere cannot resolve
        // to the next occupant.
        ++slot.generation;
        freeSlots_.push_back(index);
        --liveCount_;
    }
}

}  // namespace cp
