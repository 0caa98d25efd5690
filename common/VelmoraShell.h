#pragma once
// Shell routines: special folders, opening URLs, documents, programs and mail links.
#include <QString>

// Shell special-folder numbers that the programs ask for.
constexpr int CSIDL_APPDATA = 26;

// The special folder with a trailing separator; a folder the shell cannot resolve gives "/".
QString GetSpecialFolder(int csidl);
// Opens URL with the desktop's handler, after asking "Connect to the Internet now?" when ask is true.
bool OpenURL(const QString& url, bool ask);
// Opens a document, a program name ("notepad": the user's text editor) or a "mailto:" link.
bool LaunchFile(const QString& file);
bool LaunchFileWithParams(const QString& file, const QString& params);
