#include "homework/homeworkpage.h"

HomeworkPage::HomeworkPage(QObject *parent) : QWebPage(parent) {}

bool HomeworkPage::extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output)
{
    if (extension == ErrorPageExtension && option) {
        const auto *error = static_cast<const ErrorPageExtensionOption *>(option);
        if (error->domain == QWebPage::WebKit && error->error == loadHandedOver)
            return false; // the frame keeps what it shows
    }
    return QWebPage::extension(extension, option, output);
}
