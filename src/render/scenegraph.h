#pragma once

#include <QByteArrayView>

namespace tess {

// True for the OpenGL renderers that rasterise on the CPU (Mesa's llvmpipe, softpipe and
// swrast, SwiftShader, Microsoft's GDI fallback), as their GL_RENDERER string names them.
bool isSoftwareGlRenderer(QByteArrayView renderer);

// Without a GPU the engine already composites pages in software and refuses WebGL, and
// drawing its frames again through an emulated OpenGL cost every window repaint 35-150 ms
// on the GUI thread (against 2-5 ms in software). So where OpenGL is missing or emulated,
// the web views get the software scene graph; with a real GPU nothing changes. A backend
// the user chose with QT_QUICK_BACKEND is kept. Call after the application object exists
// and before the first web view.
void chooseSceneGraphBackend();

} // namespace tess
