#pragma once
// A delegate the sender does not own. A controller (kept by shared_ptr) is held weakly: once
// it is gone the sender asks and tells nobody. A view that owns the sender as a subview may
// be given as a plain pointer, since it outlives every call its subview makes.
#include <memory>
#include <type_traits>
#include <utility>

namespace platform::ui {

template <class D>
class DelegatePointer {
public:
    DelegatePointer() = default;
    DelegatePointer(std::nullptr_t) {}
    template <class T, class = std::enable_if_t<std::is_convertible_v<T*, D*>>>
    DelegatePointer(const std::weak_ptr<T>& delegate) : weak_(delegate), isWeak_(true) {}
    template <class T, class = std::enable_if_t<std::is_convertible_v<T*, D*>>>
    DelegatePointer(const std::shared_ptr<T>& delegate) : weak_(delegate), isWeak_(true) {}
    DelegatePointer(D* delegate) : raw_(delegate) {}

    // The delegate for the length of one call; null when there is none (any more).
    std::shared_ptr<D> lock() const {
        if (isWeak_) return weak_.lock();
        return std::shared_ptr<D>(std::shared_ptr<D>(), raw_);  // not owning
    }
    D* get() const { return lock().get(); }
    explicit operator bool() const { return lock() != nullptr; }

    template <class Call>
    void tell(Call&& call) const {
        if (auto d = lock()) std::forward<Call>(call)(*d);
    }
    // The delegate's answer, or `fallback` when there is no delegate.
    template <class Call>
    bool ask(bool fallback, Call&& call) const {
        if (auto d = lock()) return std::forward<Call>(call)(*d);
        return fallback;
    }

private:
    std::weak_ptr<D> weak_;
    D* raw_ = nullptr;
    bool isWeak_ = false;
};

}  // namespace platform::ui
