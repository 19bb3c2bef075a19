#pragma once
// The desktop keyboard on a keypad: a key pressed while a person could tap the keypad's button
// for it acts as that tap (touch down, then touch up inside), so the keypad's own actions run
// as for a finger; the button shows its pressed look until that key is let go, or until the
// window loses the keyboard (the key is then let go where this does not hear it). A key is heard
// only when no text input has the keyboard and the key reached the screen's window untaken. A
// button that could not be tapped now (hidden, disabled, faded out, covered by an alert or a
// window in front, slid off) lets the key pass. A key held down types once, as a finger
// held on a key does.
//
// A child of the keypad's view, it listens as long as that view lives.
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QKeyEvent;

namespace platform::ui {

class Control;
class View;

class KeypadKeys : public QObject {
public:
    // Owned by `keypad`.
    explicit KeypadKeys(View& keypad);
    ~KeypadKeys() override;

    // The key typing `character` ("0"-"9", "*", "#", "+") taps `button`.
    void bindCharacter(char character, Control& button);
    // A key that types no character (Qt::Key_Backspace...) taps `button`.
    void bindKey(int key, Control& button);
    // A key that runs `action` while a person could tap `gate`, for what the keypad does
    // without a button of its own there (placing the call of the typed number).
    void bindKey(int key, View& gate, std::function<void()> action);

    // Whether a tap at the view's centre would reach it now: it is shown and enabled in a shown
    // window, not faded out, and the widget at that point of the screen is the view or inside it.
    static bool couldTap(const View& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        char character = 0;  // 0: by key
        int key = 0;
        QPointer<View> gate;
        QPointer<Control> button;  // null: the action
        std::function<void()> action;
    };
    // A key held down on a button: which key (by its scan code where the window system gives
    // one, as the character it types may change with Shift let go first) and the button.
    struct Held {
        int key = 0;
        quint32 scanCode = 0;
        QPointer<Control> button;
        bool isKeyOf(const QKeyEvent& event) const;
    };
    const Binding* bindingFor(const QKeyEvent& event) const;
    bool keyPressed(const QKeyEvent& event);
    void keyReleased(const QKeyEvent& event);
    void letGo(std::vector<Held>::iterator held);
    void letGoOfAll();

    std::vector<Binding> bindings_;
    std::vector<Held> held_;
};

}  // namespace platform::ui
