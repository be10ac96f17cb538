#pragma once

// What the application object drives of a main board. clientOnline runs when the board is
// shown, or shown again after a reconnect; clientOffline when the class-server link is lost
// while the board is up, and when the board is closed.
class MainViewInterface
{
public:
    virtual ~MainViewInterface() = default;
    virtual void clientOnline() = 0;
    virtual void clientOffline() = 0;
};
