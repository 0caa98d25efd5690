#pragma once
// A text value already in the UTF-8 form the wire carries it in: the bytes QString::toUtf8
// gives for the text. A result read straight into a reply (the server's select path) holds a
// plain ASCII text this way, as the database gave it, instead of converting it to UTF-16 and
// back; the wire writer sends the bytes as they are, with the text's tag.
#include <QByteArray>
#include <QMetaType>

namespace fieldtypes {

struct WireText {
    QByteArray utf8;
};

} // namespace fieldtypes

Q_DECLARE_TYPEINFO(fieldtypes::WireText, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(fieldtypes::WireText)
