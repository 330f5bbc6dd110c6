// Texts of the application object's standard error box.
#pragma once

#include <string>

namespace rtl {

// The message as the standard error box shows it: a "." is appended when the message is not empty
// and its last character sorts after "." in code order.
std::string ErrorBoxText(const std::string& message);

// The application title: the program file's name without its folder and without everything from
// its first "." on, every character after the first in lower case.
std::string ApplicationTitle(const std::string& programPath);

}  // namespace rtl
