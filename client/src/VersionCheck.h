#pragma once
// The client's version check: the maker's download site publishes the current version of
// the client in the version file "versions.ini" (section "Kestrova", key "Version", a
// number with '.' as decimal separator) and the installer beside it. The main window's
// command CheckforNewVersion1Click downloads the file, compares it with ProgramVersion and
// offers the installer when the published version is newer.
#include <QString>

// The maker's download site: "www.velmora.com", or the host (with an optional ":port")
// that the environment variable KESTROVA_DOWNLOAD_SITE gives, for a mirror or for tests.
QString DownloadSite();
// The version file's address: port 80 of the download site unless the site names a port.
QString VersionFileURL();
// The installer's address on the download site.
QString InstallerURL();
