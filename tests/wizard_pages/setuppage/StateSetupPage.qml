import QtQuick 2.15
import "./content"

// A blank first page for page tests that need shared page state in place
// before the page under test is created.
Item {
    objectName: "stateSetupPage"
    signal handlerLoader(string name, int index)

    // Copies every member of `values` into the shared page state.
    function apply(values) {
        for (var key in values)
            GlobalVariables[key] = values[key]
        return true
    }
}
