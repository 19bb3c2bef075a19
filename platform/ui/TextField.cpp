#include "platform/ui/TextField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QApplication>
#include <QPainterPath>
#include <QProxyStyle>
#include <QValidator>

namespace platform::ui {

namespace {

constexpr double kClearButtonSize = 19;
// Below this a view is not drawn (as View draws nothing it would not show).
constexpr double kTextFieldVisibleAlpha = 0.01;

double horizontalInset(TextBorderStyle style) {
    switch (style) {
    case TextBorderStyle::RoundedRect: return 7;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel: return 3;
    case TextBorderStyle::None: break;
    }
    return 0;
}

// Secret text shows as round dots with a little room between them, as on the phone; the CJK
// font's circle is a full square wide and the dots run together, so secret text is drawn in
// a Latin font where there is one.
class SecureDotStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* secureDotStyle() {
    static QPointer<SecureDotStyle> style;
    if (!style) {
        style = new SecureDotStyle;
        style->setParent(qApp);  // one for every field, gone with the application
    }
    return style;
}

}  // namespace

// Qt's line editor, answering to the field: a press or a key while the field is not first
// responder first asks to become it (the delegate may refuse, then nothing happens); the
// return key goes to the field instead of Qt's signals.
class TextField::Editor : public QLineEdit {
public:
    explicit Editor(TextField& field) : QLineEdit(&field), field_(field) {
        setFrame(false);
        setTextMargins(0, 0, 0, 0);
        // The keyboard focus follows the first responder, not clicks or the tab key.
        setFocusPolicy(Qt::NoFocus);
        // The phone has no edit menu of this kind; paste comes by keyboard.
        setContextMenuPolicy(Qt::NoContextMenu);
        setAttribute(Qt::WA_InputMethodEnabled, true);
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnterKeyType) return int(field_.traits_.enterKeyType());
        return QLineEdit::inputMethodQuery(query);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (!takeKeyboard()) {
            event->accept();
            return;
        }
        QLineEdit::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!takeKeyboard()) {
            event->ignore();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            field_.returnPressed();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!takeKeyboard()) {
            event->ignore();
            return;
        }
        QLineEdit::inputMethodEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        if (field_.effectiveAlpha() < kTextFieldVisibleAlpha) return;
        QLineEdit::paintEvent(event);
    }

private:
    bool takeKeyboard() { return field_.isFirstResponder() || field_.becomeFirstResponder(); }
    TextField& field_;
};

// Qt asks the validator before it applies any change a person makes (typing, deleting,
// pasting, an input method's commit) and undoes the change when it answers Invalid, so a
// refused change leaves the text exactly as it was, without a changed signal.
class TextField::Validator : public QValidator {
public:
    explicit Validator(TextField& field) : QValidator(&field), field_(field) {}
    State validate(QString& input, int& pos) const override {
        if (field_.settingText_ || field_.asking_ || input == field_.accepted_) return Acceptable;
        return field_.allowChange(field_.accepted_, input, pos) ? Acceptable : Invalid;
    }

private:
    TextField& field_;
};

// The grey circle with a cross at the right of the field.
class TextField::ClearButton : public Control {
public:
    explicit ClearButton(TextField& field) : field_(field) {}

protected:
    void drawContent(QPainter& painter) override {
        const QRectF box(0, 0, width(), height());
        const double d = std::min(box.width(), box.height());
        const QRectF circle(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlighted() ? QColor(120, 120, 120) : QColor(178, 178, 178));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        const double arm = d * 0.2;
        const QPointF c = circle.center();
        painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    }
    void tappedInside() override { field_.clearTapped(); }

private:
    TextField& field_;
};

TextField::TextField(const Rect& frame) : Control(frame) {
    editor_ = new Editor(*this);
    validator_ = new Validator(*this);
    editor_->setValidator(validator_);
    clearButton_ = makeSubview<ClearButton>(*this);
    clearButton_->setVisible(false);
    QObject::connect(editor_, &QLineEdit::textEdited, editor_, [this](const QString&) { changed(); });
    applyPalette();
    applyTraits();
    layoutEditor();
}

TextField::~TextField() = default;

QLineEdit* TextField::editor() const { return editor_; }

std::string TextField::text() const {
    if (textSetWhileAsked_) return textSetWhileAsked_->toStdString();
    // While the delegate is asked about a change, the text is still the one before it.
    if (asking_) return accepted_.toStdString();
    return editor_->text().toStdString();
}

void TextField::setText(const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (asking_) {
        // Called from inside the delegate's shouldChange, while Qt is applying the change it
        // asks about: Qt would overwrite the text on its way out, so it goes in right after.
        textSetWhileAsked_ = value;
        QMetaObject::invokeMethod(
            editor_,
            [this] {
                if (!textSetWhileAsked_) return;
                const QString pending = *textSetWhileAsked_;
                textSetWhileAsked_.reset();
                setText(pending.toStdString());
            },
            Qt::QueuedConnection);
        return;
    }
    textSetWhileAsked_.reset();
    settingText_ = true;
    editor_->setText(value);
    accepted_ = editor_->text();
    settingText_ = false;
    updateClearButton();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    editor_->setPlaceholderText(QString::fromStdString(placeholder));
}

void TextField::setFont(const Font& font) {
    font_ = font;
    applyFont();
    layoutEditor();
}

void TextField::applyFont() {
    QFont qfont = font_.toQFont();
    if (traits_.secureTextEntry) qfont.setFamilies(QStringList{QStringLiteral("DejaVu Sans")} + qfont.families());
    editor_->setFont(qfont);
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    applyPalette();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    editor_->setAlignment(toQtAlignment(alignment) | Qt::AlignVCenter);
}

void TextField::setContentVerticalAlignment(ContentVerticalAlignment alignment) {
    verticalAlignment_ = alignment;
    layoutEditor();
}

void TextField::setSecureTextEntry(bool secure) {
    traits_.secureTextEntry = secure;
    applyTraits();
}

void TextField::setKeyboardType(KeyboardType type) {
    traits_.keyboardType = type;
    applyTraits();
}

void TextField::setReturnKeyType(ReturnKeyType type) {
    traits_.returnKeyType = type;
    applyTraits();
}

void TextField::setAutocapitalizationType(TextAutocapitalizationType type) {
    traits_.autocapitalizationType = type;
    applyTraits();
}

void TextField::setAutocorrectionType(TextAutocorrectionType type) {
    traits_.autocorrectionType = type;
    applyTraits();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    updateClearButton();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    layoutEditor();
    update();
}

void TextField::setMaxLength(int length) {
    maxLength_ = std::max(0, length);
    settingText_ = true;  // Qt re-applies (and cuts) the text; nobody is asked
    editor_->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    settingText_ = false;
    accepted_ = editor_->text();
}

void TextField::applyPalette() {
    QPalette palette = editor_->palette();
    const QColor text = textColor_.toQColor();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::PlaceholderText, Color::white(0.7).toQColor());
    }
    editor_->setPalette(palette);
    editor_->setAutoFillBackground(false);
}

void TextField::applyTraits() {
    editor_->setEchoMode(traits_.secureTextEntry ? QLineEdit::Password : QLineEdit::Normal);
    if (traits_.secureTextEntry) editor_->setStyle(secureDotStyle());
    applyFont();
    // After the echo mode, which sets hints of its own for secret text.
    editor_->setInputMethodHints(traits_.inputMethodHints());
    // Qt turns input methods off for secret text only; everywhere else the window system's
    // input method (Chinese) must reach the editor.
    if (!traits_.secureTextEntry) editor_->setAttribute(Qt::WA_InputMethodEnabled, true);
}

Rect TextField::clearButtonRect() const {
    const double inset = borderStyle_ == TextBorderStyle::None ? 0 : 5;
    return {width() - inset - kClearButtonSize, (height() - kClearButtonSize) / 2, kClearButtonSize,
            kClearButtonSize};
}

void TextField::setLeftView(View* view) {
    if (leftView_ == view) return;
    if (leftView_) leftView_->removeFromSuperview().reset();
    leftView_ = view;
    if (view) addSubview(view);
    updateClearButton();
    layoutEditor();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    updateClearButton();
    layoutEditor();
}

bool TextField::clearButtonShown() const { return !editor_->text().isEmpty() && shown(clearButtonMode_); }

bool TextField::shown(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editing();
    case TextFieldViewMode::UnlessEditing: return !editing();
    case TextFieldViewMode::Never: break;
    }
    return false;
}

Rect TextField::textRect() const {
    double left = horizontalInset(borderStyle_);
    double right = width() - left;
    if (leftView_ && shown(leftViewMode_)) left += leftView_->frame().width();
    if (clearButtonShown()) right = clearButtonRect().x() - 4;
    return {left, 0, std::max(0.0, right - left), double(height())};
}

void TextField::layoutEditor() {
    if (!editor_) return;
    Rect r = textRect();
    if (verticalAlignment_ != ContentVerticalAlignment::Center) {
        // One line as the phone sets it, so text at the top stands where the phone's did.
        const double line = std::min(r.height(), std::ceil(font_.lineSpacing()));
        const double y = verticalAlignment_ == ContentVerticalAlignment::Top ? 0 : r.height() - line;
        r = {r.x(), y, r.width(), line};
    }
    editor_->setGeometry(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                         int(std::lround(r.height())));
    const Rect c = clearButtonRect();
    clearButton_->setFrame(c);
    if (leftView_) {
        const Size size = leftView_->frame().size;
        leftView_->setFrame({horizontalInset(borderStyle_), (height() - size.height) / 2, size.width, size.height});
        leftView_->setVisible(shown(leftViewMode_));
    }
}

void TextField::updateClearButton() {
    const bool clear = clearButtonShown();
    const bool left = leftView_ && shown(leftViewMode_);
    if (clear != !clearButton_->hidden() || (leftView_ && left == leftView_->hidden())) {
        clearButton_->setVisible(clear);
        layoutEditor();
    }
}

void TextField::resizeEvent(QResizeEvent*) { layoutEditor(); }

bool TextField::allowChange(const QString& before, const QString& after, int caretAfter) {
    const TextChange change = changeBetween(before, after, caretAfter);
    if (!traits_.keyboardCanType(change.replacement)) return false;
    asking_ = true;
    const bool allowed = delegate_.ask(true, [&](TextFieldDelegate& d) {
        return d.shouldChangeCharactersInRange(*this, change.range, change.replacement.toStdString());
    });
    asking_ = false;
    if (allowed) accepted_ = after;
    return allowed;
}

void TextField::changed() {
    accepted_ = editor_->text();
    updateClearButton();
    sendActionsForControlEvents(EditingChanged);
}

void TextField::returnPressed() {
    const bool exits = delegate_.ask(true, [&](TextFieldDelegate& d) { return d.textFieldShouldReturn(*this); });
    if (exits) sendActionsForControlEvents(EditingDidEndOnExit);
}

void TextField::clearTapped() {
    if (!delegate_.ask(true, [&](TextFieldDelegate& d) { return d.textFieldShouldClear(*this); })) return;
    if (!editing() && !becomeFirstResponder()) return;
    setText({});
    sendActionsForControlEvents(EditingChanged);
}

void TextField::tappedInside() { becomeFirstResponder(); }

void TextField::stateChanged() {
    update();
}

bool TextField::canBecomeFirstResponder() { return enabled(); }

bool TextField::shouldBeginEditing() {
    return delegate_.ask(true, [&](TextFieldDelegate& d) { return d.textFieldShouldBeginEditing(*this); });
}

void TextField::didBeginEditing() {
    editor_->setFocus(Qt::OtherFocusReason);
    if (clearsOnBeginEditing_) setText({});
    updateClearButton();
    delegate_.tell([&](TextFieldDelegate& d) { d.textFieldDidBeginEditing(*this); });
    sendActionsForControlEvents(EditingDidBegin);
}

bool TextField::shouldEndEditing() {
    return delegate_.ask(true, [&](TextFieldDelegate& d) { return d.textFieldShouldEndEditing(*this); });
}

void TextField::didEndEditing() {
    editor_->deselect();
    if (editor_->hasFocus()) editor_->clearFocus();
    updateClearButton();
    delegate_.tell([&](TextFieldDelegate& d) { d.textFieldDidEndEditing(*this); });
    sendActionsForControlEvents(EditingDidEnd);
}

void TextField::drawContent(QPainter& painter) {
    const QRectF box(0.5, 0.5, width() - 1.0, height() - 1.0);
    switch (borderStyle_) {
    case TextBorderStyle::None: break;
    case TextBorderStyle::Line:
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        break;
    case TextBorderStyle::Bezel:
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(QPen(QColor(200, 200, 200), 1));
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
        break;
    case TextBorderStyle::RoundedRect: {
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        painter.fillPath(path, Qt::white);
        painter.setPen(QPen(QColor(160, 160, 160), 1));
        painter.drawPath(path);
        break;
    }
    }
}

std::string TextField::describe() const {
    std::string out = Control::describe();
    if (traits_.secureTextEntry) {
        // Secret text stays out of logs and test messages.
        out += " (secure, " + std::to_string(editor_->text().size()) + " characters)";
    } else if (!editor_->text().isEmpty()) {
        out += " \"" + text() + "\"";
    } else if (!placeholder_.empty()) {
        out += " placeholder \"" + placeholder_ + "\"";
    }
    return out;
}

}  // namespace platform::ui
