/*
 * Maps a tool button's object name to a DrawBoard slot through a table of member-function
 * pointers. The first match is called. The board must be non-null whenever the name matches.
 */
#include "course/coursetools.h"

#include "paint/drawboard.h"

namespace CourseTools {

bool apply(DrawBoard *board, const QString &name)
{
    using Slot = void (DrawBoard::*)();
    // Built once. The names are the object names of the ten drawing buttons, in the same order as
    // drawButtons.
    static const struct
    {
        const char *name;
        Slot slot;
    } tools[] = {{"pullButton", &DrawBoard::onNonePushButtonClicked},
                 {"blaserButton", &DrawBoard::onLaserPushButtonClicked},
                 {"penButton", &DrawBoard::onIrregPushButtonClicked},
                 {"textButton", &DrawBoard::onTextPushButtonClicked},
                 {"lineButton", &DrawBoard::onLinePushButtonClicked},
                 {"ellipseButton", &DrawBoard::onEllipsePushButtonClicked},
                 {"rectangleButton", &DrawBoard::onRectanglePushButtonClicked},
                 {"eraseButton", &DrawBoard::onEraserPushButtonClicked},
                 {"undoButton", &DrawBoard::onUndoPushButtonClicked},
                 {"clearButton", &DrawBoard::onClearPushButtonClicked}};
    for (const auto &tool : tools) {
        if (name == QLatin1String(tool.name)) {
            (board->*tool.slot)();
            return true;
        }
    }
    return false;
}

} // namespace CourseTools
