#pragma once

// Base of the table objects. A table object holds no state: callers make one on the stack.
class BaseDao
{
public:
    virtual ~BaseDao();

    // Start and end an open period on the client's database file (g_dbName).
    static bool openDataBase();
    static bool closeDataBase();

protected:
    // One open period for the length of a scope: closes on every path when the open succeeded.
    class OpenPeriod
    {
    public:
        OpenPeriod();
        ~OpenPeriod();
        OpenPeriod(const OpenPeriod &) = delete;
        OpenPeriod &operator=(const OpenPeriod &) = delete;
        bool isOpen() const { return m_open; }

    private:
        bool m_open;
    };
};
