#pragma once

class DeviceSetMini;
class IntegralView;
class MediaViewInterface;
class PraiseView;
class QObject;
class TitleView;
class UserInfoView;

// The small tool windows the main boards build without a parent, and their wiring that both
// boards share.
namespace BoardToolWindows {

// The frame flags of the tool windows: no minimise or maximise button, fixed size.
constexpr unsigned int kToolFrameFlags = 0x46;

// Deletes a window without parent (a frame deletes its content) when the board goes.
void deleteWithBoard(QObject *board, QObject *window);

// The praise toast; its count changes reach the student list.
PraiseView *buildPraise(QObject *board, UserInfoView *users);

// The points window in its frame "积分", shown when the view has a result to show.
TitleView *buildIntegral(QObject *board, IntegralView *&view);

// The board's remote device check in its hidden frame "设备检测": the saved devices go to the
// panel's push, the lecturer's arrival and the device messages of the class server reach the
// check, and its replies enable or disable the students' camera buttons in the list.
TitleView *buildDeviceCheck(QObject *board, MediaViewInterface *media, UserInfoView *users,
                            DeviceSetMini *&check);

} // namespace BoardToolWindows
