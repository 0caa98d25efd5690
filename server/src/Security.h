#pragma once
// The security file "derizo.sec" in the data folder: one 6-byte record, the version text
// "1.00" with its length byte, then a flag byte. Checked at every start of the server
// (created when missing, recreated when of another version) and its flag loaded.
//
// The routines show nothing: each returns what it has to tell, in order (the record file's
// messages, or a plain message with an exception's text), for the start-up to show. The
// file was usable when every outcome succeeded.
#include "Outcome.h"

#include <QString>
#include <QtGlobal>

// The file's flag as start-up loaded it (the server core holds the one instance).
class TSecure {
public:
    quint8 Flag = 0;
};

// The file's path in the data folder (with its trailing '/').
QString SecurityFileName(const QString& dataFolder);

// ValidateSecurityFile when the file exists, else CreateSecurityFile.
Outcomes CheckSecurityFile(const QString& dataFolder);
// Recreates the file when its first five bytes are not 04 "1.00"; the flag byte and
// anything after it play no part.
Outcomes ValidateSecurityFile(const QString& dataFolder);
// Writes a fresh record: 04 "1.00" and the flag 0. Failures are returned, not thrown.
Outcomes CreateSecurityFile(const QString& dataFolder);
// Copies the file's flag byte into secure (the shared record's flag when the file cannot
// be opened).
Outcomes LoadSecurity(TSecure& secure, const QString& dataFolder);
