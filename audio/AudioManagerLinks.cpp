// The audio's calls into other components: the traffic density (the vehicle manager's density map), the
// camera's eye, the menu and the night. Each is called from here only.

#include "audio/AudioManager.h"

#include "actors/VehicleManager.h"
#include "engine/WorldCamera.h"
#include "game/Game.h"
#include "interface/GameMenu.h"
#include "world/Sky.h"

float AudioTrafficDensity(const float* point)
{
    return g_VehicleManager.GetTrafficDensity(D3DXVECTOR3(point[0], point[1], point[2]));
}

int AudioCameraEye(float* eye)
{
    const CWorldCamera* camera = g_Game.currentCamera;
    if (!camera)
        return 0;
    eye[0] = camera->eye.x;
    eye[1] = camera->eye.y;
    eye[2] = camera->eye.z;
    return 1;
}

int AudioMenuOpen() { return g_Menu.shown; }

int AudioIsNight() { return g_Sky.sunFactor == 0.0f ? 1 : 0; }
