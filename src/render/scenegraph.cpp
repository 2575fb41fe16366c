/*
 * Creates a throwaway OpenGL context, reads its renderer's name and, when that is empty or names a
 * CPU rasteriser, sets QT_QUICK_BACKEND to software for the process.
 */
#include "scenegraph.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace tess {

bool isSoftwareGlRenderer(QByteArrayView renderer)
{
    const QByteArray name = renderer.toByteArray().toLower();
    for (const char *word : {"llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer", "gdi generic"}) {
        if (name.contains(word))
            return true;
    }
    return false;
}

namespace {

QByteArray glRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // An empty result covers a context that cannot be made, and the caller then picks the software
    // backend.
    if (!context.create() || !context.makeCurrent(&surface))
        return {};
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

void chooseSceneGraphBackend()
{
    // Either variable, even set to an empty value, ends the choice here, before an OpenGL context
    // is made.
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        return;
    const QByteArray renderer = glRenderer();
    // Both Qt Quick and the engine read the variable when the first web view is made.
    if (renderer.isEmpty() || isSoftwareGlRenderer(renderer))
        qputenv("QT_QUICK_BACKEND", "software");
}

} // namespace tess
