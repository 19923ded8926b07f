// Host device type: an id and the named device families.
#pragma once

// Keeps one device type id as an int behind a setter and a getter; the unnamed enum's values
// convert to int without a cast, and they have gaps, so they cannot be counted through.
class DeviceType
{
  public:
    enum {
        IPCAMERA = 1,
        IPDOME = 4,
        LPR = 8,
        IPP = 9,
        FACE_DETECT = 11,
        THERMAL_DEVICE = 13,
        THERMAL_DOUBLE_SENSOR_DEVICE = 14,
        VEHICLE_DETECT = 15,
        AIMULTI_OBJECT_DETECT = 16,
        HUMAN_TEMPERATURE = 17,
        FISHEYE = 18,
        THERMAL_DOUBLE_SENSOR_DOME_DEVICE = 19,
        DOMECORE = 20,
        BINOCULAR_DEVICE = 22,
        THERMAL_IPDOME = 23,
        DOMECORE_THERMAL_DEVICE = 104,
    };
    void setDeviceTypeId(int id);
    int getDeviceTypeId() const;
};
