/*
 * A push button that, when clicked, re-emits the address it was built with through btnClicked,
 * styled as white left-aligned text on black.
 */
#include "class/mediabutton.h"

MediaButton::MediaButton(QString url, QWidget *parent) : QPushButton(parent), address(std::move(url))
{
    setStyleSheet(QStringLiteral("QPushButton{text-align:left;background-color:black;color:white;}"));
    connect(this, &QPushButton::clicked, this, &MediaButton::buttonClicked);
}

MediaButton::~MediaButton() = default;

void MediaButton::buttonClicked()
{
    emit btnClicked(address);
}
