#pragma once
// The toolkit's own: the context every OpenGL context of the application shares with, which
// the web engine looks for when it loads.
#include <QOpenGLContext>

Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
