#pragma once
// The time stamp the benchmark draws into the screen's top-left corner and reads back
// from the played picture: 24 bits of the monotonic clock in milliseconds, one 32x32
// cell per bit (white = 1), with a second row holding the inverted bits so that a cell
// smeared by the encoder is recognised and the reading thrown away. A picture sent smaller
// than the screen is read at its scale: at 320 of 1280 wide a cell is 8 pixels.
#include <QImage>
#include <QPainter>
#include <QVector>

namespace stamp {

inline constexpr int bits = 24;
inline constexpr int cell = 32;
inline constexpr int screenWidth = 1280; // of the benchmark's display
inline constexpr int width = bits * cell;
inline constexpr int height = 2 * cell;

// Milliseconds of CLOCK_MONOTONIC, the same clock in every process of the machine.
qint64 nowMs();
void paint(QPainter& painter, quint32 value);
// The stamp read from a picture whose top-left corner shows it, the screen scaled to the
// picture's width; false when unreadable.
bool read(const QImage& image, quint32* value);
// Milliseconds from a stamp to now (the clock modulo 2^24); -1 for a stamp from the future
// or too old to be a real one.
qint64 age(quint32 value);

// Median and 95th percentile of a list of values.
double percentile(QVector<double> values, double p);

} // namespace stamp
