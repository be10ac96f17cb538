#pragma once

#include <QObject>
#include <QString>

class PushStreamInterface;

// What a main board needs of its video panel, whichever kind the class type chose. Panels are
// QWidgets first and this second.
class MediaViewInterface
{
public:
    virtual ~MediaViewInterface() {}
    // Finishes set-up once the board is shown; may be called more than once.
    virtual void initialLater() = 0;
    virtual int getPushStreamState() = 0;
    virtual void stopAllPullStream() = 0;
    virtual void stopPullStream(const QString &uid) = 0;
    // The panel's stream manager, or null when the panel has none.
    virtual PushStreamInterface *getPushStreamInterface() = 0;
    // Tells a late joiner the current stream state.
    virtual void sendLateState(const QString &uid) = 0;
    virtual void stopPushStreamLect() = 0;
    virtual void stopPushStreamListener() = 0;
    virtual void lectOnline(const QString &uid) = 0;
};

// Lets a board reach a panel through qobject_cast.
Q_DECLARE_INTERFACE(MediaViewInterface, "Tutora.MediaViewInterface")
