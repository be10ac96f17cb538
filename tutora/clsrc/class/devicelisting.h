#pragma once

#include <QObject>
#include <QStringList>

// Lists the speakers or the microphones away from the caller's thread: asking a sound server
// that is frozen blocks for as long as it stays frozen (the speakers' listing with no bound at
// all). One thread for each kind serves the whole process and runs one listing at a time, so a
// hung listing holds no more than that thread; every DeviceListing of the kind hears each answer.
class DeviceListing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DeviceListing)

public:
    enum Kind
    {
        Speakers,
        Microphones
    };

    explicit DeviceListing(Kind kind, QObject *parent = nullptr);
    ~DeviceListing() override;

    // Starts a listing unless one of this kind is already asked for or under way.
    void request();
    // How long the listing asked for has gone unanswered, 0 when none is asked for.
    qint64 unansweredMs() const;

signals:
    // listed is false when the sound server was asked and did not answer in time.
    void listedOut(const QStringList &names, bool listed);

private:
    Kind listKind;
};
