// Host device-type ids. Thermal machines: 13, 14, 17, 19, 23. Dome family: 4, 19, 20, 23, 104.
#pragma once

class DeviceType
{
  public:
    enum {
        IPCAMERA = 1,
        IPDOME = 4,
        LPR = 8,
        IPP = 9,
        FACE_DETECT = 11,
        THERMAL_DEVICE = 13,               // single thermal sensor, served as channel 2
        THERMAL_DOUBLE_SENSOR_DEVICE = 14, // thermal channel 2 beside a visible channel 1
        VEHICLE_DETECT = 15,
        AIMULTI_OBJECT_DETECT = 16,
        HUMAN_TEMPERATURE = 17,
        FISHEYE = 18,
        THERMAL_DOUBLE_SENSOR_DOME_DEVICE = 19,
        DOMECORE = 20,
        BINOCULAR_DEVICE = 22,
        THERMAL_IPDOME = 23,
        DOMECORE_THERMAL_DEVICE = 104, // dome core with a thermal add-on; its sensor is visible
    };

    void setDeviceTypeId(int id) { m_nId = id; }
    int getDeviceTypeId() const { return m_nId; }

  private:
    int m_nId = 0;
};
