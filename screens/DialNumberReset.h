#pragma once
// The dial tab's typed number, as another screen asks it forgotten (after a call, at logout).

class DialNumberReset {
public:
    virtual ~DialNumberReset() = default;
    // Does nothing while the dial tab does not exist.
    virtual void clearDialNumber() = 0;
};
