#include "homework/homeworkpage.h"

#include "utils/stalllimitedmanager.h"

HomeworkPage::HomeworkPage(QObject *parent) : QWebPage(parent)
{
    // What the page loads and sends ends at the stall limit like every other transfer: the
    // toolkit's own manager would wait for a silent server for ever.
    setNetworkAccessManager(new StallLimitedManager(this));
}

bool HomeworkPage::extension(Extension extension, const ExtensionOption *option, ExtensionReturn *output)
{
    if (extension == ErrorPageExtension && option) {
        const auto *error = static_cast<const ErrorPageExtensionOption *>(option);
        if (error->domain == QWebPage::WebKit && error->error == loadHandedOver)
            return false; // the frame keeps what it shows
    }
    return QWebPage::extension(extension, option, output);
}
