#pragma once

class QApplication;

// Options that replace the built-in endpoints and switch off automatic recording. The help and
// version options and invalid options end the process inside initial().
class CommandLineManager
{
public:
    static void initial(const QApplication &app);
};
