/*
 * Wraps Qt's QPlainTextEdit in a View so that every edit a person makes passes through guardEdit.
 * The edit runs, the text is put back as it was, the delegate is asked about the computed change,
 * and only on yes is the change made again and textViewDidChange told. The inner editor sends
 * keys, input-method commits, pastes and drops through that guard, and for keys and presses it
 * first asks to become first responder. Two flags shared by every path keep nested edits and the
 * view's own writes out of the guard and out of the selection callback: editDepth_ counts edits in
 * flight, and settingText_ marks text the view writes itself.
 */
#include "platform/ui/TextView.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace platform::ui {

namespace {
// The editor paints through Qt's own paintEvent, which View's painter opacity does not reach;
// below this effective alpha it paints nothing at all.
constexpr double kTextViewVisibleAlpha = 0.01;
// The room between the view's edge and its text, as on the phone.
constexpr double kTextViewTextInset = 6;
}  // namespace

// Qt's editor, answering to the view: a press or a key first asks for the keyboard; every
// way a person edits runs through the view's guard.
class TextView::Editor : public QPlainTextEdit {
public:
    // NoFocus keeps Qt from giving the editor focus on a click or tab, so focus comes only from
    // didBeginEditing; with both scroll bars off, scrolling happens only by wheel or by keeping
    // the caret visible.
    explicit Editor(TextView& view) : QPlainTextEdit(&view), view_(view) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setContextMenuPolicy(Qt::NoContextMenu);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_InputMethodEnabled, true);
    }

    // The input method reads the return key's kind from the view's traits, so its label follows
    // setReturnKeyType.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnterKeyType) return int(view_.traits_.enterKeyType());
        return QPlainTextEdit::inputMethodQuery(query);
    }

protected:
    // When the view is editable but cannot become first responder, the press is swallowed so the
    // caret does not move; a read-only view still lets Qt handle the press.
    void mousePressEvent(QMouseEvent* event) override {
        if (view_.editable_ && !takeKeyboard()) {
            event->accept();
            return;
        }
        QPlainTextEdit::mousePressEvent(event);
    }
    // Without the keyboard the key is ignored, so Qt offers it to the parent widgets instead.
    void keyPressEvent(QKeyEvent* event) override {
        if (!takeKeyboard()) {
            event->ignore();
            return;
        }
        view_.guardEdit([&] { QPlainTextEdit::keyPressEvent(event); });
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        if (!takeKeyboard()) {
            event->ignore();
            return;
        }
        view_.guardEdit([&] { QPlainTextEdit::inputMethodEvent(event); });
    }
    // Paste and drop do not ask for the keyboard, but their changes are still judged by the
    // delegate.
    void insertFromMimeData(const QMimeData* source) override {
        view_.guardEdit([&] { QPlainTextEdit::insertFromMimeData(source); });
    }
    void dropEvent(QDropEvent* event) override {
        view_.guardEdit([&] { QPlainTextEdit::dropEvent(event); });
    }
    // Ignoring the wheel passes it on to the parent widgets, so an enclosing view can scroll
    // instead.
    void wheelEvent(QWheelEvent* event) override {
        if (!view_.scrollEnabled_) {
            event->ignore();
            return;
        }
        QPlainTextEdit::wheelEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        if (view_.effectiveAlpha() < kTextViewVisibleAlpha) return;
        QPlainTextEdit::paintEvent(event);
    }

private:
    // True when the view already holds the keyboard or has just taken it.
    bool takeKeyboard() { return view_.isFirstResponder() || view_.becomeFirstResponder(); }
    TextView& view_;
};

// Font, palette and traits are applied here because their setters may never be called.
TextView::TextView(const Rect& frame) : View(frame) {
    // As on the phone, white until the screen gives it another colour.
    setBackgroundColor(Color::whiteColor());
    editor_ = new Editor(*this);
    editor_->document()->setDocumentMargin(kTextViewTextInset);
    // Edits are taken back and made again while the delegate is asked; an undo history of
    // those steps would only confuse. The phone's text views have no undo key either.
    editor_->setUndoRedoEnabled(false);
    // Selection changes are reported only while the view has the keyboard and neither a guarded
    // edit nor the view's own write is running, so restore and re-apply send no selection
    // callbacks.
    QObject::connect(editor_, &QPlainTextEdit::cursorPositionChanged, editor_, [this] {
        if (isFirstResponder() && editDepth_ == 0 && !settingText_) {
            delegate_.tell([&](TextViewDelegate& d) { d.textViewDidChangeSelection(*this); });
        }
    });
    editor_->setFont(font_.toQFont());
    applyPalette();
    applyTraits();
    editor_->setGeometry(rect());
}

// The editor is a Qt child of the view and is deleted with it.
TextView::~TextView() = default;

QPlainTextEdit* TextView::editor() const { return editor_; }

std::string TextView::text() const { return editor_->toPlainText().toStdString(); }

void TextView::setText(const std::string& text) {
    settingText_ = true;
    editor_->setPlainText(QString::fromStdString(text));
    applyAlignment();
    settingText_ = false;
}

void TextView::setFont(const Font& font) {
    font_ = font;
    editor_->setFont(font.toQFont());
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    applyPalette();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    applyAlignment();
}

// The alignment lives in the document's default text option, so it covers every paragraph.
void TextView::applyAlignment() {
    QTextOption option = editor_->document()->defaultTextOption();
    option.setAlignment(toQtAlignment(alignment_));
    editor_->document()->setDefaultTextOption(option);
}

// Input methods are switched on again after setReadOnly, inside applyTraits; a view made read-only
// gives up the keyboard.
void TextView::setEditable(bool editable) {
    editable_ = editable;
    editor_->setReadOnly(!editable);
    if (!editable) resignFirstResponder();
    applyTraits();
}

void TextView::setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

void TextView::setKeyboardType(KeyboardType type) {
    traits_.keyboardType = type;
    applyTraits();
}

void TextView::setReturnKeyType(ReturnKeyType type) {
    traits_.returnKeyType = type;
    applyTraits();
}

void TextView::setAutocapitalizationType(TextAutocapitalizationType type) {
    traits_.autocapitalizationType = type;
    applyTraits();
}

void TextView::setAutocorrectionType(TextAutocorrectionType type) {
    traits_.autocorrectionType = type;
    applyTraits();
}

// The text colour goes to all three palette groups so an inactive or disabled window shows the
// same colour; Base and Window are transparent so the background View paints beneath shows
// through.
void TextView::applyPalette() {
    QPalette palette = editor_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, textColor_.toQColor());
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
    }
    editor_->setPalette(palette);
}

void TextView::applyTraits() {
    editor_->setInputMethodHints(traits_.inputMethodHints());
    // Qt turns input methods off for read-only editors; an editable view takes them.
    if (editable_) editor_->setAttribute(Qt::WA_InputMethodEnabled, true);
}

// selectionStart is never after selectionEnd, whichever way the selection was dragged: anchor 5,
// position 2 gives {2, 3}.
TextRange TextView::selectedRange() const {
    const QTextCursor cursor = editor_->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Both ends are clamped to the text: with 4 units of text, {3, 5} selects 3 to 4, and a negative
// location starts at 0.
void TextView::setSelectedRange(TextRange range) {
    QTextCursor cursor = editor_->textCursor();
    const int size = static_cast<int>(editor_->toPlainText().size());
    const int start = std::clamp(range.location, 0, size);
    cursor.setPosition(start);
    cursor.setPosition(std::clamp(range.end(), start, size), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
}

void TextView::guardEdit(const std::function<void()>& edit) {
    // Qt may paste from inside a key press: only the outermost edit is judged, as a whole.
    if (editDepth_ > 0 || settingText_) {
        edit();
        return;
    }
    // Capturing the text before the edit lets the change be computed by comparison.
    const QString before = editor_->toPlainText();
    // Positions, not a cursor: a cursor would move along with the edit.
    const int anchor = editor_->textCursor().anchor();
    const int position = editor_->textCursor().position();
    // Raising the depth makes any guardEdit reached from inside Qt's handler run directly, and it
    // mutes the selection callback.
    ++editDepth_;
    edit();
    --editDepth_;
    const QString after = editor_->toPlainText();
    // Edits that change no text, such as arrow keys, end here and the delegate is not asked.
    if (after == before) return;

    // The caret after the edit settles the ambiguous case: typing "l" into "hello" at the caret is
    // placed where the caret ended, not at the first equal letter.
    const TextChange change = changeBetween(before, after, editor_->textCursor().position());
    // While the delegate is asked the view shows the text as it was, as on the phone; a
    // delegate that sets the text itself while asked has the last word.
    restore(before, change, anchor, position);
    // A replacement the traits' keyboard could not type is dropped silently, and the text stays
    // restored.
    if (!traits_.keyboardCanType(change.replacement)) return;
    const bool allowed = delegate_.ask(true, [&](TextViewDelegate& d) {
        return d.shouldChangeTextInRange(*this, change.range, change.replacement.toStdString());
    });
    // Text that differs from before here was set by the delegate while it was asked, and it stays.
    if (!allowed || editor_->toPlainText() != before) return;
    // Re-applied as the view's own write: for "ab" with "x" typed at 1, the range is (1, 0), and
    // the caret ends at 2, after the inserted text.
    settingText_ = true;
    QTextCursor cursor(editor_->document());
    cursor.setPosition(change.range.location);
    cursor.setPosition(change.range.end(), QTextCursor::KeepAnchor);
    cursor.insertText(change.replacement);
    editor_->setTextCursor(cursor);
    settingText_ = false;
    editor_->ensureCursorVisible();
    delegate_.tell([&](TextViewDelegate& d) { d.textViewDidChange(*this); });
}

// The replacement occupies change.range.location to location plus its length in the edited text:
// for "hello" edited to "hexllo" with (2, 0, "x"), units 2 to 3 are replaced by the empty slice of
// before, giving "hello" back. The old anchor and position then put the selection back as it was
// before the edit.
void TextView::restore(const QString& before, const TextChange& change, int anchor, int position) {
    settingText_ = true;
    QTextCursor cursor(editor_->document());
    cursor.setPosition(change.range.location);
    cursor.setPosition(change.range.location + static_cast<int>(change.replacement.size()), QTextCursor::KeepAnchor);
    cursor.insertText(before.mid(change.range.location, change.range.length));
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    settingText_ = false;
}

void TextView::resizeEvent(QResizeEvent*) { editor_->setGeometry(rect()); }

bool TextView::canBecomeFirstResponder() { return editable_ && isEnabled(); }

bool TextView::shouldBeginEditing() {
    return delegate_.ask(true, [&](TextViewDelegate& d) { return d.textViewShouldBeginEditing(*this); });
}

void TextView::didBeginEditing() {
    // NoFocus only stops Qt from giving focus on its own; this call gives the editor focus so keys
    // and input-method events reach it.
    editor_->setFocus(Qt::OtherFocusReason);
    delegate_.tell([&](TextViewDelegate& d) { d.textViewDidBeginEditing(*this); });
}

bool TextView::shouldEndEditing() {
    return delegate_.ask(true, [&](TextViewDelegate& d) { return d.textViewShouldEndEditing(*this); });
}

void TextView::didEndEditing() {
    if (editor_->hasFocus()) editor_->clearFocus();
    delegate_.tell([&](TextViewDelegate& d) { d.textViewDidEndEditing(*this); });
}

// The first 40 UTF-16 units of the text are shown.
std::string TextView::describe() const {
    std::string text = editor_->toPlainText().left(40).toStdString();
    return View::describe() + " \"" + text + "\"";
}

}  // namespace platform::ui
