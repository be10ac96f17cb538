#pragma once

// Runs the calling test in a network namespace of its own, with only a loopback interface: the
// client names fixed ports (the school lookup's 8766, the banner server's 34127), which a test
// may only take where no other test can meet it. Call first thing in main; the process is
// started again inside the namespace (unshare -rn) with the same arguments.
#include <QApplication>
#include <QtGlobal>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace PrivateNetwork {

inline void enter(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TUTORA_PRIVATE_NETWORK"))
        return;
    qputenv("TUTORA_PRIVATE_NETWORK", "1");
    std::vector<char *> args;
    args.push_back(const_cast<char *>("unshare"));
    args.push_back(const_cast<char *>("-rn"));
    args.push_back(const_cast<char *>("sh"));
    args.push_back(const_cast<char *>("-c"));
    args.push_back(const_cast<char *>("ip link set lo up && exec \"$0\" \"$@\""));
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("unshare", args.data());
    std::perror("unshare");
    std::exit(1);
}

} // namespace PrivateNetwork

// A QtTest main that first enters the private network.
#define TUTORA_PRIVATE_NETWORK_MAIN(TestObject)                                                                  \
    int main(int argc, char **argv)                                                                              \
    {                                                                                                            \
        PrivateNetwork::enter(argc, argv);                                                                       \
        QApplication app(argc, argv);                                                                            \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                 \
        TestObject tc;                                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                                    \
    }
