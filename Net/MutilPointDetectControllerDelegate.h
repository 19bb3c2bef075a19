#pragma once
// What the access-point and network detection tells its observer, always on the main loop.
// Access points are counted from 0.
#include <string>

class MutilPointDetectControllerDelegate {
public:
    virtual ~MutilPointDetectControllerDelegate() = default;
    // The API server answered.
    virtual void currentServerAddressRight() = 0;
    // The application became active without a network.
    virtual void appDidCloseWeb() = 0;
    virtual void detectMutilPointStart(int index) {}
    virtual void detectMutilPointSucess(int index, const std::string& accessPoint) {}
    // `end`: it was the last access point.
    virtual void detectMutilPointFailed(int index, bool end) {}
    virtual void detectNetworkSucess() {}
    virtual void detectNetworkFailed() {}
};
