// The real Tutora's school-class board under Xvfb (whose GLX runs on Mesa's software renderer)
// with a window manager: an HTML5 course package whose page draws with WebGL comes down with the
// class and is opened from its tab by the pointer. The page clears its canvas green and draws a
// magenta triangle on it; without a WebGL context it fills the canvas red instead. Judged on the
// screen: the triangle over the green, and no red.
#include "../boards/boardclient.h"
#include "../transfers/ziptool.h"
#include "coursescreen.h"
#include "democlassroom.h"
#include "desktopinput.h"
#include "html5fixture.h"
#include "nginxrunner.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <memory>

using namespace CourseScreen;
using namespace DesktopInput;

namespace {

const QRgb kClear = qRgb(0, 255, 0);
const QRgb kTriangle = qRgb(255, 0, 255);
const QRgb kNoContext = qRgb(255, 0, 0);
// The icon on the tab of an HTML5 package.
const QRgb kHtml5PackageIcon = qRgb(0xe2, 0x61, 0x2b);

// A canvas over the whole 400 × 300 slide: a WebGL context clears it green and draws a triangle
// on the middle half (the lower corners at a quarter of the width and height from the edges,
// the tip a quarter below the top); without one the 2D context fills it red.
const QByteArray kWebGlScript =
    "(function() {\n"
    "  var c = document.createElement('canvas');\n"
    "  c.width = 400; c.height = 300;\n"
    "  c.style.position = 'absolute'; c.style.left = '0px'; c.style.top = '0px';\n"
    "  document.body.appendChild(c);\n"
    "  var options = {preserveDrawingBuffer: true};\n"
    "  var gl = c.getContext('webgl', options) || c.getContext('experimental-webgl', options);\n"
    "  if (!gl) {\n"
    "    var g = c.getContext('2d'); g.fillStyle = '#ff0000'; g.fillRect(0, 0, 400, 300);\n"
    "    return;\n"
    "  }\n"
    "  function shader(kind, text) {\n"
    "    var s = gl.createShader(kind); gl.shaderSource(s, text); gl.compileShader(s); return s;\n"
    "  }\n"
    "  var program = gl.createProgram();\n"
    "  gl.attachShader(program, shader(gl.VERTEX_SHADER,\n"
    "    'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));\n"
    "  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,\n"
    "    'precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }'));\n"
    "  gl.linkProgram(program); gl.useProgram(program);\n"
    "  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());\n"
    "  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, 0.0, 0.5]), gl.STATIC_DRAW);\n"
    "  var at = gl.getAttribLocation(program, 'p');\n"
    "  gl.enableVertexAttribArray(at); gl.vertexAttribPointer(at, 2, gl.FLOAT, false, 0, 0);\n"
    "  gl.clearColor(0.0, 1.0, 0.0, 1.0); gl.clear(gl.COLOR_BUFFER_BIT);\n"
    "  gl.drawArrays(gl.TRIANGLES, 0, 3);\n"
    "})();\n";

// The package as the file service serves it: page, player, outline of one slide, slide picture.
QByteArray webGlPackage(const QString &scratch)
{
    QImage slide(400, 300, QImage::Format_RGB32);
    slide.fill(Qt::white);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    slide.save(&buffer, "JPG");
    return ZipTool::make({{QStringLiteral("index.html"), Html5Fixture::page(kWebGlScript)},
                          {QStringLiteral("player.js"), Html5Fixture::playerScript({0}, true)},
                          {QStringLiteral("data/pres/outline.xml"), Html5Fixture::outline(1)},
                          {QStringLiteral("data/pres/sb1.jpg"), jpeg}},
                         scratch);
}

} // namespace

class TestWebGlCourseBinary : public BoardBinaryTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void webGlPageIsDrawn();

private:
    std::unique_ptr<NginxRunner> nginx;
    std::unique_ptr<BoardClient> client;
    DemoClassroom room;
};

void TestWebGlCourseBinary::init()
{
    // The client picks its GL integration as Qt does when the user names none.
    qunsetenv("QT_XCB_GL_INTEGRATION");
    nginx = std::make_unique<NginxRunner>();
    QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
    const QString files = nginx->wwwRoot() + "/files";
    QVERIFY(QDir().mkpath(files));
    // The demo classroom's HTML5 package alone, with the WebGL page.
    const DemoClassroom::CourseFile package = room.files.at(3);
    QCOMPARE(package.courseType, QStringLiteral("2"));
    QVERIFY(!webGlPackage(files + "/" + package.served).isEmpty());
    room.filesUrl = nginx->httpUrl("/files/");
    room.files = {package};
    client = std::make_unique<BoardClient>(QStringLiteral("tst_webglcoursebinary-shots"));
    QVERIFY(client->isReady());
    installDemoClassroom(client->peer(), ClassServerDemoAccount().userId, room);
}

void TestWebGlCourseBinary::cleanup()
{
    client.reset();
    nginx.reset();
}

void TestWebGlCourseBinary::webGlPageIsDrawn()
{
    client->start();
    QVERIFY(client->loginAndJoin(0));
    const QString board = client->boardFrame();
    QVERIFY2(!board.isEmpty(), "no board");
    const QRect frame = geometryOf(board);
    // The package comes down by itself with the class.
    const QString cache = client->dataFolder() + "/fileRecv/" + BoardClient::user() + "/" + room.files.at(0).id
                          + "_" + room.files.at(0).courseType;
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cache + "/data/pres/sb1.jpg"), 30000);

    // Opened once the canvas shows, drawn or filled red.
    const QRect area = courseAreaOf(frame);
    int cleared = 0;
    int unsupported = 0;
    const QImage shot = openFromTab(frame, kHtml5PackageIcon, [&](const QImage &screen) {
        boxOf(screen, area, kClear, &cleared);
        boxOf(screen, area, kNoContext, &unsupported);
        return cleared > 10000 || unsupported > 10000;
    });
    client->shot("webgl");
    QVERIFY2(!shot.isNull(), "the package did not open from its tab");
    QVERIFY2(unsupported == 0, qPrintable(QStringLiteral("the page got no WebGL context: %1 pixels of its red")
                                              .arg(unsupported)));

    // The triangle stands on the middle half of the green canvas, horizontally centred, and
    // covers about half of its own box.
    int drawn = 0;
    const QRect canvas = boxOf(shot, area, kClear, &cleared);
    const QRect triangle = boxOf(shot, area, kTriangle, &drawn);
    const QString seen = QStringLiteral("canvas %1x%2+%3+%4 (%5 green), triangle %6x%7+%8+%9 (%10 magenta)")
                             .arg(canvas.width()).arg(canvas.height()).arg(canvas.x()).arg(canvas.y()).arg(cleared)
                             .arg(triangle.width()).arg(triangle.height()).arg(triangle.x()).arg(triangle.y())
                             .arg(drawn);
    QVERIFY2(drawn > 5000, qPrintable(seen));
    QVERIFY2(canvas.contains(triangle), qPrintable(seen));
    QVERIFY2(qAbs(2 * triangle.width() - canvas.width()) <= canvas.width() / 10, qPrintable(seen));
    QVERIFY2(qAbs(2 * triangle.height() - canvas.height()) <= canvas.height() / 10, qPrintable(seen));
    QVERIFY2(qAbs(triangle.center().x() - canvas.center().x()) <= canvas.width() / 20, qPrintable(seen));
    const double filled = double(drawn) / (triangle.width() * triangle.height());
    QVERIFY2(filled > 0.4 && filled < 0.6, qPrintable(seen));
    // The tip is at the top: the triangle's top row is narrow, its bottom row as wide as its box.
    int topRow = 0;
    int bottomRow = 0;
    boxOf(shot, QRect(triangle.left(), triangle.top(), triangle.width(), 1), kTriangle, &topRow);
    boxOf(shot, QRect(triangle.left(), triangle.bottom(), triangle.width(), 1), kTriangle, &bottomRow);
    QVERIFY2(topRow < triangle.width() / 10 && bottomRow > triangle.width() * 9 / 10,
             qPrintable(seen + QStringLiteral(", top row %1, bottom row %2").arg(topRow).arg(bottomRow)));
}

QTEST_MAIN(TestWebGlCourseBinary)
#include "tst_webglcoursebinary.moc"
