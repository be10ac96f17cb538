#pragma once

#include <QWebPage>

// The homework page's web page. A link to a file ends its own load with WebKit's "frame load
// interrupted by policy change" once the file is handed to our download: that is no failure,
// so no error page takes the homework list's place and its links stay to be clicked again.
// Its loads and what it sends stop at the network engine's stall limit.
class HomeworkPage final : public QWebPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeworkPage)

public:
    // WebKit's error code for a load handed over to a download.
    static constexpr int loadHandedOver = 102;

    explicit HomeworkPage(QObject *parent = nullptr);

    bool extension(Extension extension, const ExtensionOption *option = nullptr,
                   ExtensionReturn *output = nullptr) override;
};
