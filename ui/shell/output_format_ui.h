#pragma once
// The output-format checks as the user meets them: refusals in boxes on the main window and
// "Illegal format" in the status bar.

#include <string>

// check non-zero: 1 when `format` is a valid user format, else the refusal box ("Error:") and
// 0. check 0: the instructions alone in a box captioned "Enter format:", and 0.
int ValidateFormatString(const std::wstring& format, int check);

// UnescapeFormatText that reports a refused escape in a box captioned "Error:".
bool UnescapeFormatText(std::wstring& text);
