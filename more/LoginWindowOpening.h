#pragma once
// The login window as the More tab opens it after a logout: a window of the screen's size at
// the normal level, the registration screen at the root of its stack (bar hidden, tinted),
// which has already pushed the login form; key and visible. The login flow closes it.

class LoginWindowOpening {
public:
    virtual ~LoginWindowOpening() = default;
    virtual void openLoginWindow() = 0;
};
