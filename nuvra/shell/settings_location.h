// nuvra/shell/settings_location.h
//
// The query client's stored settings: QSettings stores of the organisation
// "Marrowfen" (see gui/settings_location.h for where they live), "TARV"
// (dialog and view state under the group "persist"), "DULP" (the user
// options, the show-once messages and the update settings) and the
// "global" store that the client shares with the corpus set-up tool.
#pragma once

#include "gui/settings_location.h"

namespace shell {

using gui::SettingsLocation;

// The application names of the client's stores.
inline constexpr const char* kPersistStore = "TARV";
inline constexpr const char* kProfileStore = "DULP";
using gui::kGlobalStore;

}  // namespace shell
