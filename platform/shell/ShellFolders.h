#pragma once
// The Linux folders that stand in for the Windows shell's special folders, the
// Windows folder and the temporary folder. Paths come without a trailing '/'.
#include <QString>

namespace shell {

// The folder for a shell special-folder number (CSIDL); the empty text for a number
// that has no Linux counterpart.
QString specialFolderPath(int csidl);
// The folder that stands in for the Windows folder: the XDG config home, where a
// program's own INI files belong.
QString windowsFolder();
// The temporary folder ($TMPDIR or /tmp).
QString tempFolder();

} // namespace shell
