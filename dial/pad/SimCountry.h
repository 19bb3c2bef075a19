#pragma once
// The SIM's country as the launch read it, which picks the dial banner's regular picture.
// The application delegate answers it.

class SimCountry {
public:
    static constexpr int kOther = 0;
    static constexpr int kChina = 1;
    static constexpr int kUnitedStates = 2;

    virtual ~SimCountry() = default;
    // 1 China, 2 United States, 0 other (or not read yet).
    virtual int mccCountry() = 0;
};
