/*
 * Builds a user's 60 by 60 head picture. A face is chosen by userType, and for type "1" also by
 * muted. It is clipped to a 50 pixel circle and drawn onto a cleared frame at (3, 6), with a
 * listener badge in the corner when relativeOnline is set.
 */
#include "userinfo/userinfo.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap emptyPicture(int side)
{
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    return picture;
}

} // namespace

static void initUserInfoResources()
{
    // The pictures live in the static library; make sure its resource tree is registered.
    static const bool done = [] {
        Q_INIT_RESOURCE(userinfoview);
        return true;
    }();
    Q_UNUSED(done);
}

// Both constructors start from a transparent square, 60 pixels here and 50 in the other;
// createHeadPixmap replaces it.
UserInfo::UserInfo()
    : headPicture(emptyPicture(60))
{
}

UserInfo::UserInfo(const QString &id, const QString &name, const QString &type)
    : userId(id),
      userName(name),
      userType(type),
      headPicture(emptyPicture(50))
{
}

UserInfo::~UserInfo() = default;

void UserInfo::createHeadPixmap()
{
    initUserInfoResources();
    const QString folder = QStringLiteral(":/clsrc/image/userinfoview/");

    QPixmap face;
    if (userType == QLatin1String("0"))
        face.load(folder + QStringLiteral("head_01.png"));
    else if (userType == QLatin1String("1"))
        face.load(folder + (muted ? QStringLiteral("head_04.png") : QStringLiteral("head_02.png")));
    else if (userType == QLatin1String("5"))
        face.load(folder + QStringLiteral("head_06.png"));

    // Any other user type, or a face that fails to load, leaves this circle transparent, so the
    // face area stays empty.
    QPixmap round = emptyPicture(50);
    if (!face.isNull()) {
        const QPixmap scaled =
            face.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        // Radii larger than the square make the painter draw an ellipse.
        circle.addRoundedRect(QRectF(0, 0, 50, 50), 99, 99);
        painter.setClipPath(circle);
        painter.drawPixmap(0, 0, scaled);
    }

    headPicture.load(folder + QStringLiteral("prime.png"));
    QPainter painter(&headPicture);
    // Source mode writes the transparency itself rather than blending it, clearing the loaded
    // picture's top-left 60 by 60 area before the face goes on top.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, 60, 60), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(3, 6, round);
    if (relativeOnline)
        painter.drawPixmap(40, 40, QPixmap(folder + QStringLiteral("listener.png")));
}
