import QtQuick

// Filter chips in wrapped lines across the full width, 6 apart both ways.
Flow {
    spacing: 6
}
