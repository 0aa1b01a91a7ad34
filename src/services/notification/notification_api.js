// The page library's `notification` member: the page's Notification and the notification
// service's commands, with the schedule shapes and constant tables pages build requests from.
(function () {
  const api = window.corvinelle;
  const Notification = window.Notification;
  if (!api || !api.notification || typeof Notification !== 'function') return;
  const { invoke, addPluginListener } = api.core;
  const command = name => `plugin:notification|${name}`;

  const member = {
    sendNotification(options) {
      if (typeof options === 'string') new Notification(options);
      else new Notification(options.title, options);
    },
    requestPermission: () => Notification.requestPermission(),
    async isPermissionGranted() {
      if (Notification.permission !== 'default') return Notification.permission === 'granted';
      return invoke(command('is_permission_granted'));
    },
    registerActionTypes: types => invoke(command('register_action_types'), { types }),
    onAction: callback => addPluginListener('notification', 'actionPerformed', callback),
    onNotificationReceived: callback => addPluginListener('notification', 'notification', callback),
    removeActive: notifications => invoke(command('remove_active'), { notifications }),
    removeAllActive: () => invoke(command('remove_active')),
    active: () => invoke(command('get_active')),
    pending: () => invoke(command('get_pending')),
    cancel: notifications => invoke(command('cancel'), { notifications }),
    cancelAll: () => invoke(command('cancel')),
    channels: () => invoke(command('list_channels')),
    createChannel: channel => invoke(command('create_channel'), channel),
    removeChannel: id => invoke(command('delete_channel'), { id }),
    Schedule: Object.freeze({
      at: (date, repeating = false, allowWhileIdle = false) => ({ at: { date, repeating, allowWhileIdle } }),
      interval: (interval, allowWhileIdle = false) => ({ interval: { interval, allowWhileIdle } }),
      every: (kind, count, allowWhileIdle = false) => ({ every: { interval: kind, count, allowWhileIdle } })
    }),
    ScheduleEvery: Object.freeze({
      Year: 'year', Month: 'month', TwoWeeks: 'twoWeeks', Week: 'week', Day: 'day', Hour: 'hour', Minute: 'minute',
      Second: 'second'
    }),
    Importance: Object.freeze({ None: 0, Min: 1, Low: 2, Default: 3, High: 4 }),
    Visibility: Object.freeze({ Secret: -1, Private: 0, Public: 1 })
  };
  Object.freeze(Object.assign(api.notification, member));
})();
