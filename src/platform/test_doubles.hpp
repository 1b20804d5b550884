#pragma once
// Every service double in one include for test fixtures.

#include "platform/application.hpp"   // RecordingApplication, RecordingRatingPrompt
#include "platform/clock.hpp"         // TestClock
#include "platform/files.hpp"         // MemoryFiles
#include "platform/log.hpp"           // CapturingLog
#include "platform/prefs_sqlite.hpp"  // MemoryPreferenceStore
