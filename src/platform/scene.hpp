#pragma once
// Scene objects, components, templates and the frame loop of one scene.
//
// Objects are owned by their scene and reached through ObjectId handles (index + generation); a handle
// to a removed object resolves to nothing. Components hang off objects and receive the hooks they
// override: only a component that overrides update() is put on the per-frame list, and so on.
// Removal is deferred to the end of the frame, so contact handlers may remove freely and the other side
// of the same contact still sees the object.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/math.hpp"
#include "platform/routine.hpp"

namespace cp {

class Scene;
class GameObject;
class Engine;
class PhysicsWorld;
struct Services;
struct Time;
class Input;
struct Screen;
class AudioMixer;

struct ObjectId {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;
    explicit operator bool() const { return index != UINT32_MAX; }
    bool operator==(const ObjectId&) const = default;
};

enum class Space { Self, World };

// ---------------------------------------------------------------------------------------------
/// Base of every component. Hooks do nothing by default; override only what is needed.
class Component {
  public:
    virtual ~Component() = default;

    /// Creation: runs inside the call that created the object, before any first-frame hook.
    virtual void awake() {}
    /// First frame: before the component's first update.
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    /// A body of this object began touching another body.
    virtual void onContact(GameObject& /*other*/) {}
    /// The object became active in the hierarchy.
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    /// Last call before the component is freed.
    virtual void onDestroy() {}

    /// Orders first-frame hooks between component types: lower runs first. A type may shadow this.
    static constexpr int kExecutionOrder = 0;

    GameObject& gameObject() const { return *object_; }
    Scene& scene() const;
    ObjectId objectId() const;
    Services& services() const;
    const Time& time() const;

    bool enabled = true;
    bool started() const { return started_; }

    template <class T>
    T* getComponent() const;

    // Routines and delayed calls run on game time and end with the component.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    /// Calls fn after `delay` seconds of game time.
    void invoke(float delay, std::function<void()> fn);
    /// Calls fn after `delay`, then every `period` seconds.
    void invokeRepeating(float delay, float period, std::function<void()> fn);
    void cancelInvokes();

  private:
    friend class Scene;
    friend class GameObject;
    GameObject* object_ = nullptr;
    bool started_ = false;
    bool awoken_ = false;
    bool dead_ = false;
    bool wantsUpdate_ = false;
    bool wantsFixedUpdate_ = false;
    int executionOrder_ = 0;
    std::uint64_t sequence_ = 0;
};

// ---------------------------------------------------------------------------------------------
class GameObject {
  public:
    GameObject(Scene& scene, ObjectId id, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    ObjectId id() const { return id_; }
    Scene& scene() const { return *scene_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }

    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    /// True once removal was asked for; the object is freed at the end of the frame.
    bool pendingRemoval() const { return pendingRemoval_; }

    GameObject* parent() const;
    const std::vector<ObjectId>& children() const { return children_; }
    /// Re-parents, keeping the world transform.
    void setParent(GameObject* parent);

    Vec3 position() const;
    void setPosition(Vec3 p);
    Quat rotation() const;
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return rotation().toEuler(); }
    void setEulerAngles(Vec3 degrees) { setRotation(Quat::fromEuler(degrees)); }
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q);
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    /// World scale, ignoring any rotation between parent and child.
    Vec3 lossyScale() const;
    /// Point from this object's local space to world space.
    Vec3 transformPoint(Vec3 local) const;
    void rotate(Vec3 axis, float degrees, Space space = Space::Self);
    void rotateEuler(Vec3 degrees, Space space = Space::Self);
    void translate(Vec3 delta, Space space = Space::Self);
    /// Changes whenever this object's or an ancestor's transform changes.
    std::uint64_t transformVersion() const;

    template <class T, class... Args>
    T& addComponent(Args&&... args);
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    /// Self first, then children depth-first.
    template <class T>
    T* getComponentInChildren() const;
    template <class T>
    std::vector<T*> getComponentsInChildren() const;
    /// Self first, then each ancestor.
    template <class T>
    T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Scene;
    void attach(std::unique_ptr<Component> c, bool wantsUpdate, bool wantsFixed, int order);
    void touch();
    void propagateActive(bool wasActive);
    template <class T>
    void collectInChildren(std::vector<T*>& out) const;

    Scene* scene_;
    ObjectId id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool pendingRemoval_ = false;
    // The physics step during which removal was asked for; later steps no longer report its contacts.
    std::uint64_t removalStep_ = 0;
    ObjectId parent_;
    std::vector<ObjectId> children_;
    Vec3 localPosition_;
    Quat localRotation_;
    Vec3 localScale_{1, 1, 1};
    std::uint64_t version_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

// ---------------------------------------------------------------------------------------------
/// A recipe for an object tree. `build` adds components (with their field values) and children to the
/// freshly made root; their creation hooks run after build and configure, before instantiate returns.
struct Template {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    std::function<void(GameObject& root)> build;
};
using TemplateRef = std::shared_ptr<const Template>;

// ---------------------------------------------------------------------------------------------
/// The live components of one type, as Scene::each gives them: walked by index, so components added
/// while walking are seen next time, never half-way.
template <class T>
class ComponentRange {
  public:
    class iterator {
      public:
        iterator(const std::vector<Component*>* items, std::size_t at) : items_(items), at_(at) {}
        T* operator*() const { return static_cast<T*>((*items_)[at_]); }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator!=(const iterator& o) const { return at_ != o.at_; }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

      private:
        const std::vector<Component*>* items_;
        std::size_t at_;
    };
    explicit ComponentRange(const std::vector<Component*>& items) : items_(&items), size_(items.size()) {}
    iterator begin() const { return {items_, 0}; }
    iterator end() const { return {items_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    const std::vector<Component*>* items_;
    std::size_t size_;
};

// ---------------------------------------------------------------------------------------------
class Scene {
  public:
    Scene(Engine& engine, int buildIndex, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return *engine_; }
    int buildIndex() const { return buildIndex_; }
    const std::string& name() const { return name_; }
    Services& services() const;
    const Time& time() const;
    Time& mutableTime();
    Input& input() const;
    const Screen& screen() const;
    PhysicsWorld& physics() const { return *physics_; }

    // Objects. While the scene is being built, creation hooks are held until finishBuilding().
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    GameObject* get(ObjectId id) const;
    bool alive(ObjectId id) const { return get(id) != nullptr; }
    /// Creates the template's tree at a world position and rotation. `configure` runs on the root
    /// after build and before every creation hook of the new objects.
    GameObject& instantiate(const Template& tpl, Vec3 position, Quat rotation,
                            const std::function<void(GameObject&)>& configure = {});
    /// Marks the object and its children for removal at the end of the frame (or after `delay`).
    void destroy(GameObject& object, float delay = 0);
    void destroy(ObjectId id, float delay = 0);

    // Lookups. They walk every object: resolve once and keep the handle.
    GameObject* findByName(std::string_view name) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    template <class T>
    T* findComponent() const;
    template <class T>
    std::vector<T*> findComponents() const;
    /// Every component of type T (or derived from it), in the order they were added. The scene keeps
    /// one list per type asked for, from the first call on, so walking it each frame allocates nothing
    /// and casts nothing. Components of objects removed this frame stay until the frame's end (check
    /// pendingRemoval()).
    template <class T>
    ComponentRange<T> each() const;
    /// Changes whenever an object or a component is added or removed or an object changes parent, so
    /// a cache of the scene's tree can tell when it is stale.
    std::uint64_t structureVersion() const { return structureVersion_; }
    /// Unique for each scene made in this process, so a cache never mistakes a new scene at the old
    /// one's address for it.
    std::uint64_t serial() const { return serial_; }
    /// The main camera's object, kept by the camera lookup so that it does not scan tags every frame.
    ObjectId& mainCameraCache() const { return mainCamera_; }
    /// Live objects, in creation order of their slots.
    std::vector<GameObject*> objects() const;
    std::size_t objectCount() const { return liveCount_; }

    /// Runs held creation hooks of the objects made while building. Building starts true.
    void finishBuilding();
    bool building() const { return building_; }

    /// One frame: first-frame hooks, fixed physics steps with contact dispatch, per-frame hooks,
    /// routines and delayed calls, end-of-frame removals.
    void frame();
    void applicationPause(bool paused);
    /// Opens another scene of the engine's list after this frame.
    void loadScene(int buildIndex);

    // Used by Component and the awaiters.
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutines(Component& owner);
    void addInvoke(Component& owner, float delay, float period, std::function<void()> fn);
    void cancelInvokes(Component& owner);
    void registerWait(RoutineState& state, float seconds);
    void registerNextFrame(RoutineState& state);

    struct Stats {
        std::uint64_t physicsSteps = 0;
        std::uint64_t frames = 0;
    };
    const Stats& stats() const { return stats_; }

  private:
    friend class GameObject;
    friend class Component;
    template <class T>
    friend T& addComponentImpl(GameObject&, std::unique_ptr<T>);

    struct Slot {
        std::uint32_t generation = 1;
        std::unique_ptr<GameObject> object;
    };
    struct Invoke {
        Component* owner;
        double due;
        double period;
        std::function<void()> fn;
        bool cancelled = false;
    };
    struct DelayedDestroy {
        ObjectId id;
        double due;
    };

    void componentAttached(Component& c);
    struct TypedList {
        const void* key;
        bool (*matches)(const Component&);
        std::vector<Component*> items;
    };
    std::vector<Component*>& typedList(const void* key, bool (*matches)(const Component&)) const;
    void awakeComponent(Component& c);
    void runStarts();
    void runFixedStep();
    void runUpdates();
    void runRoutines();
    void runInvokes();
    void processRemovals();
    void resumeRoutine(RoutineState& s);
    // Destroys the routine's frames now.
    void endRoutine(RoutineState& s);
    // Ends it now, or once it suspends when it is the one running.
    void stopState(RoutineState& s);
    void markRemoval(GameObject& o);
    std::uint64_t nextVersion() { return ++versionCounter_; }

    Engine* engine_;
    int buildIndex_;
    std::string name_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::size_t liveCount_ = 0;
    bool building_ = true;
    std::vector<Component*> heldAwakes_;
    std::vector<Component*> pendingStarts_;
    // Components whose object was hidden when they were due to start, in the order they came.
    std::vector<Component*> dormantStarts_;
    std::vector<Component*> updateList_;
    std::vector<Component*> fixedList_;
    std::vector<std::unique_ptr<RoutineState>> routines_;
    std::vector<Invoke> invokes_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<ObjectId> removals_;
    std::uint64_t nextRoutineId_ = 1;
    std::uint64_t componentSequence_ = 0;
    std::uint64_t versionCounter_ = 0;
    double fixedAccumulator_ = 0;
    Stats stats_;
    // Boxed, so a range handed out stays valid when another type's list is made.
    mutable std::vector<std::unique_ptr<TypedList>> typedLists_;
    std::uint64_t structureVersion_ = 0;
    std::uint64_t serial_ = 0;
    mutable ObjectId mainCamera_;
};

// ---------------------------------------------------------------------------------------------
// Template definitions.

namespace detail {
template <class T, class = void>
struct ExecutionOrder {
    static constexpr int value = Component::kExecutionOrder;
};
template <class T>
struct ExecutionOrder<T, std::void_t<decltype(T::kExecutionOrder)>> {
    static constexpr int value = T::kExecutionOrder;
};
}  // namespace detail

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    constexpr bool wantsUpdate = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
    constexpr bool wantsFixed = !std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>;
    attach(std::move(owned), wantsUpdate, wantsFixed, detail::ExecutionOrder<T>::value);
    return ref;
}

template <class T>
T* GameObject::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
void GameObject::collectInChildren(std::vector<T*>& out) const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (ObjectId id : children_)
        if (auto* child = scene_->get(id)) child->collectInChildren(out);
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren() const {
    std::vector<T*> out;
    collectInChildren(out);
    return out;
}

template <class T>
T* GameObject::getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (ObjectId id : children_)
        if (auto* child = scene_->get(id))
            if (auto* t = child->getComponentInChildren<T>()) return t;
    return nullptr;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent())
        if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* Component::getComponent() const {
    return object_->getComponent<T>();
}

template <class T>
T* Scene::findComponent() const {
    for (auto& slot : slots_)
        if (slot.object)
            if (auto* t = slot.object->getComponent<T>()) return t;
    return nullptr;
}

namespace detail {
template <class T>
struct TypeKey {
    static constexpr char key = 0;
};
template <class T>
bool isA(const Component& c) {
    return dynamic_cast<const T*>(&c) != nullptr;
}
}  // namespace detail

template <class T>
ComponentRange<T> Scene::each() const {
    static_assert(std::is_base_of_v<Component, T>);
    return ComponentRange<T>(typedList(&detail::TypeKey<T>::key, &detail::isA<T>));
}

template <class T>
std::vector<T*> Scene::findComponents() const {
    std::vector<T*> out;
    for (auto& slot : slots_)
        if (slot.object)
            for (auto& c : slot.object->components_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

}  // namespace cp
