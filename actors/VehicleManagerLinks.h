#pragma once
// The car draws the manager's passes call, one group of a car at a time, and the manager's other calls out. Each is
// called from here only (actors/VehicleManagerLinks.cpp).

class CVehicle;

void DrawCarBody(CVehicle& car);          // group 0, the painted body
void DrawCarPlainParts(CVehicle& car);    // group 1
void DrawCarWheels(CVehicle& car);
void DrawCarTrim(CVehicle& car);          // group 2
void DrawCarWindows(CVehicle& car);       // group 3
void DrawCarWheelChrome(CVehicle& car);
void DrawCarLamps(CVehicle& car);         // group 4
void DrawCarLightSections(CVehicle& car); // direct lights and night beams
void DrawCarShadow(CVehicle& car);        // the shadow section, shadow-map pass
void ForgetCar(CVehicle& car);            // before the car is deleted
