#pragma once

#include <functional>
#include <string>

#include "UnDllInt.h"

// The library's modal message boxes.

enum class TMsgIcon { Information, Warning, Error };

// Shows `text` with a single OK button and returns once the user closes it. When the host runs a Qt
// GUI application (a QApplication on a real display platform, called on its thread) the box is a
// modal QMessageBox titled with the application's title and owned by the host window given as
// AppHandle (the active window when there is none). Otherwise, in a console host or a test, the text
// goes to standard error and the call returns at once, so nothing ever waits on an invisible box.
void ShowMessageBox(const std::string& text, TMsgIcon icon);

// The observer sees every box before it is shown; an empty function removes it.
void SetMessageBoxObserver(std::function<void(const std::string& text, TMsgIcon icon)> observer);

// The library's application object: the host window that owns the library's top-level windows.
TWindowHandle ApplicationWindow();
void SetApplicationWindow(TWindowHandle handle);

// The caption of the library's windows: the application's display name, else the program's name.
std::string ApplicationTitle();
