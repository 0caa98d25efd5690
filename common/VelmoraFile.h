#pragma once
// File and folder routines.
#include <QString>

// The folder that stands in for the Windows folder, with a trailing separator when it exists.
QString GetWindowsFolder();
// The temporary folder, with a trailing separator.
QString GetTempFolder();
// Writes text to fileName anew, each line ended by CR LF. Throws EFCreateError / EWriteError.
void SaveTextToFile(const QString& text, const QString& fileName);
