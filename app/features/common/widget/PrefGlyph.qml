import QtQuick

// The symbols of the home page, the introduction and the preference tiles: our own line drawings
// in a 24 × 24 box.
LineGlyph {
    extra: ({
        "settings": "M12 9 A3 3 0 1 1 11.99 9 Z M12 2.5 V5 M12 19 V21.5 M2.5 12 H5 M19 12 H21.5 M5.3 5.3 L7 7 M17 17 L18.7 18.7 M5.3 18.7 L7 17 M17 7 L18.7 5.3 M12 5 A7 7 0 1 1 11.99 5 Z",
        "translate": "M3 5 H13 M8 3 V5 M5 5 C6 9 9 12 12 13 M11 5 C10 9 7 12 4 13 M13 21 L17 11 L21 21 M14.5 17.5 H19.5",
        "auto": "M12 3 L13.8 8.2 L19 10 L13.8 11.8 L12 17 L10.2 11.8 L5 10 L10.2 8.2 Z M18 16 L18.8 18.2 L21 19 L18.8 19.8 L18 22 L17.2 19.8 L15 19 L17.2 18.2 Z",
        "light": "M12 8 A4 4 0 1 1 11.99 8 Z M12 2 V4.5 M12 19.5 V22 M2 12 H4.5 M19.5 12 H22 M4.9 4.9 L6.7 6.7 M17.3 17.3 L19.1 19.1 M4.9 19.1 L6.7 17.3 M17.3 6.7 L19.1 4.9",
        "dark": "M20 14.5 A8.5 8.5 0 1 1 9.5 4 A7 7 0 0 0 20 14.5 Z",
        "contrast": "M12 3 A9 9 0 1 1 11.99 3 Z M12 3 V21",
        "signOut": "M10 4 H5 V20 H10 M15 8 L19 12 L15 16 M19 12 H9",
        "analytics": "M4 20 H20 M6 16 V12 M10 16 V7 M14 16 V10 M18 16 V5",
        "place": "M12 21 C7 15 5 12 5 9 A7 7 0 0 1 19 9 C19 12 17 15 12 21 Z M12 6.5 A2.5 2.5 0 1 1 11.99 6.5 Z",
        "privacy": "M12 3 L19 6 V11 C19 16 16 19.5 12 21 C8 19.5 5 16 5 11 V6 Z M9 12 L11 14 L15 10",
        "rocket": "M12 3 C16 6 17 10 16 15 H8 C7 10 8 6 12 3 Z M12 8 A1.5 1.5 0 1 1 11.99 8 Z M8 15 L5 18 L8 18 M16 15 L19 18 L16 18 M10 18 L12 21 L14 18",
        "bolt": "M13 2 L5 13 H11 L10 22 L19 10 H13 Z",
        "timer": "M12 7 A7 7 0 1 1 11.99 7 Z M12 10 V14 L14.5 15.5 M10 2.5 H14 M12 2.5 V7",
        "network": "M3 9 A13 13 0 0 1 21 9 M6 12.5 A8.5 8.5 0 0 1 18 12.5 M9 16 A4 4 0 0 1 15 16 M12 19.5 V19.6",
        "chevron": "M9 5 L16 12 L9 19"
    })
}
