#pragma once
// What the build knows of itself: the version from CMake and the commit it was built from.

namespace cp {

/// "0.1.0 (commit 1a2b3c4d5e6f)", "0.1.0 (commit 1a2b3c4d5e6f, with local changes)", or "0.1.0" where
/// the source is not a git checkout.
const char* buildVersion();

}  // namespace cp
