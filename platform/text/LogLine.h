#pragma once
// How long a line of a log may be. A log line that quotes a client's text (an SQL statement,
// a parameter) is cut to MaxLength characters and an ellipsis before it is joined into the
// line, so a huge text is never copied in full; the logs that show those lines (TMemo) keep
// to the same rule.
#include <QString>

namespace logline {

inline constexpr int MaxLength = 1000;

// text when it has at most MaxLength characters, else its first MaxLength and "...".
inline QString clip(const QString& text)
{
    if (text.size() <= MaxLength)
        return text;
    return text.left(MaxLength) + QStringLiteral("...");
}

} // namespace logline
