// platform/password_input.h
//
// The password of a login as the command-line clients take it, never from
// their command line (where every user of the machine can read it).
#pragma once

#include <string>

namespace platform {

// The value of the environment variable when it is set, else a line read
// as readSecretLine (platform/system.h) reads it, after the prompt. False
// when neither gives one.
bool readPassword(const char* variable, const std::string& prompt, std::string& password);

}  // namespace platform
