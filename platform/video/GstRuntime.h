#pragma once
// Process-wide GStreamer set-up and the probes the component makes before it builds a
// pipeline: which elements exist and which audio output answers.
#include <QString>

namespace video {

class GstRuntime {
public:
    // Initialises GStreamer once per process; safe from any thread.
    static void ensureInitialized();
    // True when the element factory is installed.
    static bool hasElement(const char* factory);
    // The audio output to play through: "pulsesink" when a PulseAudio server answers,
    // else "alsasink" when an ALSA device opens, else empty (no audio output).
    // The answer is kept for a few seconds, so restarts do not probe again and again.
    static QString audioSinkElement();
    // True when an element described by a gst-launch text opens (reaches READY).
    static bool opens(const QString& description);
};

} // namespace video
