#pragma once
// TMediaPlayer: plays a sound file once, for the notification sounds. Invisible; Open
// prepares FileName, Play starts it and returns at once. A missing or unplayable file, or
// a machine without sound output, plays nothing.
#include <QObject>
#include <QString>

typedef struct _GstElement GstElement;

class TMediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit TMediaPlayer(QObject* parent = nullptr);
    ~TMediaPlayer() override;

    QString FileName;

    // Prepares FileName for playing; false (and nothing prepared) when it does not exist.
    bool Open();
    // Plays what Open prepared, once; false when nothing could start.
    bool Play();
    void Stop();
    // True from Play until the sound ended, failed or was stopped.
    bool Playing() const { return m_playing; }

private:
    void pollBus();

    GstElement* m_pipeline = nullptr;
    class QTimer* m_busTimer = nullptr;
    bool m_playing = false;
};
